#include "window/memo_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <cstddef>

#include "analysis/key_text.h"

namespace {

// Qt's word-boundary wrapping takes time quadratic in the length of a word,
// and a word this long is far wider than a view anyway: a text with one is
// wrapped anywhere, which stays linear.
constexpr std::size_t LongestWrappedWord = 256;

bool HasLongWord(std::string_view text)
{
    std::size_t run = 0;
    for (const char c : text) {
        run = (c == ' ' || c == '\t' || c == keycheck::LF) ? 0 : run + 1;
        if (run > LongestWrappedWord) return true;
    }
    return false;
}

} // namespace

QString ShownBytes(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void TMemoLines::Add(std::string_view line)
{
    if (adding_.isNull()) {
        // The user's undo steps are the user's own: nothing the program adds
        // goes on the undo stack.
        view_.document()->setUndoRedoEnabled(false);
        adding_ = QTextCursor(view_.document());
        adding_.movePosition(QTextCursor::End);
        adding_.beginEditBlock();
        const auto endAdding = [this] { EndAdding(); };
        QMetaObject::invokeMethod(&view_, endAdding, Qt::QueuedConnection);
        // Lines added end with a break; text loaded from a file may not.
        if (!adding_.atBlockStart()) adding_.insertBlock();
    }
    adding_.insertText(ShownBytes(line));
    adding_.insertBlock();
}

void TMemoLines::EndAdding()
{
    if (adding_.isNull()) return;
    adding_.endEditBlock();
    adding_ = QTextCursor();
    view_.document()->setUndoRedoEnabled(true);
    // The caret stands where the view is shown, at the top, not where the
    // last line went.
    view_.moveCursor(QTextCursor::Start);
}

void TMemoLines::Clear()
{
    EndAdding();
    // Emptying the view takes its mark away too.
    view_.clear();
    view_.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

std::int32_t TMemoLines::Count() const
{
    const QTextDocument* document = view_.document();
    const int blocks = document->blockCount();
    return document->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

void TMemoLines::SetText(std::string_view text)
{
    EndAdding();
    // One pass writes every break as the view's, LF.
    std::string shown;
    shown.reserve(text.size());
    keycheck::LineFinder lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = lines.LineEnd(text, start);
        shown.append(text.substr(start, end - start));
        if (end == text.size()) break;
        shown.push_back(keycheck::LF);
        start = keycheck::LineFinder::NextLineStart(text, end);
    }
    view_.setWordWrapMode(HasLongWord(shown) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    view_.setPlainText(ShownBytes(shown));
}

std::string TMemoLines::Line(std::int32_t n) const
{
    const QTextBlock block = view_.document()->findBlockByNumber(n);
    if (!block.isValid()) return {};
    return block.text().toLatin1().toStdString();
}
