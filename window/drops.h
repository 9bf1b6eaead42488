// Drops: which file a drag carries, and whether the window takes it.
#pragma once

#include <optional>
#include <string>

class QByteArray;
class QDropEvent;

// The one local file that a dropped text/uri-list names, as the bytes of
// its path; nothing when it names several, or anything but a local file.
// Whether that file is there is not asked.
std::optional<std::string> DroppedLocalFile(const QByteArray& uriList);

// The one local regular file that a drag or drop carries, if it carries one.
std::optional<std::string> DroppedFile(const QDropEvent& event);

// The drag shows whether the window will take what it carries.
void AnswerDrag(QDropEvent& event);
