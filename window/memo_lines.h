// The view's line store: the lines of a text view, read and written as a
// line store of the analysis.
#pragma once

#include <QTextCursor>

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/line_store.h"

class QPlainTextEdit;
class QString;

// The text a view shows for bytes: each byte is the Latin-1 character of
// its code.
QString ShownBytes(std::string_view bytes);

// The lines of a text view, as a line store: line n is paragraph n of the
// view, whatever its width. Each byte is shown as the Latin-1 character of
// its code, so a line reads back as exactly the bytes it was given. What
// the program puts into a view cannot be undone by the user.
class TMemoLines final : public keycheck::LineStore {
public:
    explicit TMemoLines(QPlainTextEdit& view) : view_(view) {}

    void Add(std::string_view line) override;
    void Clear() override;
    void SetText(std::string_view text) override;
    std::string Line(std::int32_t n) const override;
    // A final empty paragraph after the last break is no line.
    std::int32_t Count() const override;
    void TakeFileText(keycheck::KeyBuffer&& fileText) override { SetText(fileText.View()); }

private:
    void EndAdding();

    QPlainTextEdit& view_;
    // Lines added in a row go into one edit, laid out once when the event
    // that added them is over; null when no lines are being added.
    QTextCursor adding_;
};
