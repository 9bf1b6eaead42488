/*
 * Finds the one local file path a dragged text/uri-list names and, for a drag or drop, also
 * requires that path to be a regular file. DroppedLocalFile only parses the list; DroppedFile adds
 * the file-system check; AnswerDrag accepts or ignores the drag by that result.
 */
#include "window/drops.h"

#include <QByteArray>
#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>

#include <sys/stat.h>

namespace {

// A folder, a device or a name that leads nowhere is refused while it is
// dragged, not reported once it is dropped.
bool IsRegularFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts as one.
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

std::optional<std::string> DroppedLocalFile(const QByteArray& uriList)
{
    std::optional<std::string> file;
    for (QByteArray uri : uriList.split('\n')) {
        uri = uri.trimmed();
        if (uri.isEmpty() || uri.startsWith('#')) continue;
        // A second file line, or any scheme but file:, refuses the whole list.
        if (file || !uri.startsWith("file:")) return std::nullopt;
        QByteArray path = uri.mid(5);
        if (path.startsWith("//")) {
            const qsizetype hostEnd = path.indexOf('/', 2);
            if (hostEnd < 0) return std::nullopt;
            const QByteArray host = path.mid(2, hostEnd - 2);
            if (!host.isEmpty() && host != "localhost" && host != QSysInfo::machineHostName().toUtf8()) {
                return std::nullopt;
            }
            path = path.mid(hostEnd);
        }
        if (!path.startsWith('/') || path.contains('?') || path.contains('#')) return std::nullopt;
        // Percent-decoded to the bytes of the name, whatever their encoding.
        const QByteArray bytes = QByteArray::fromPercentEncoding(path);
        // An embedded NUL would cut the path short at c_str().
        if (bytes.contains('\0')) return std::nullopt;
        file = bytes.toStdString();
    }
    return file;
}

std::optional<std::string> DroppedFile(const QDropEvent& event)
{
    auto file = DroppedLocalFile(event.mimeData()->data(QStringLiteral("text/uri-list")));
    if (file && !IsRegularFile(*file)) return std::nullopt;
    return file;
}

void AnswerDrag(QDropEvent& event)
{
    if (DroppedFile(event)) {
        event.acceptProposedAction();
    } else {
        event.ignore();
    }
}
