#include "analysis/line_store.h"

namespace keycheck {

void StringList::Add(std::string_view line)
{
    // A loaded file's buffer has no room to grow into; appending is rare
    // enough that copying the text once is cheaper than keeping spare room.
    if (text_.empty() && fileText_.Size() != 0) text_.assign(fileText_.View());
    fileText_ = KeyBuffer();
    // A last line without its break gets one first, or the two would merge.
    if (!text_.empty() && text_.back() != CR && text_.back() != LF) text_.append({CR, LF});
    text_.append(line).append({CR, LF});
    finder_.Restart();
}

void StringList::Clear()
{
    text_.clear();
    fileText_ = KeyBuffer();
    Reset();
}

void StringList::SetText(std::string_view text)
{
    // Any break form ends a line here, so the text is kept as it is.
    text_.assign(text);
    fileText_ = KeyBuffer();
    Reset();
}

void StringList::TakeFileText(KeyBuffer&& fileText)
{
    text_.clear();
    fileText_ = std::move(fileText);
    Reset();
}

void StringList::Reset()
{
    ends_.clear();
    finder_.Restart();
}

std::string_view StringList::Text() const
{
    return text_.empty() ? fileText_.View() : std::string_view(text_);
}

bool StringList::FindLine(std::size_t n) const
{
    const std::string_view text = Text();
    while (ends_.size() <= n) {
        const std::size_t start = ends_.empty() ? 0 : LineFinder::NextLineStart(text, ends_.back());
        // The empty piece after a final break is no line.
        if (start >= text.size()) return false;
        ends_.push_back(static_cast<std::uint32_t>(finder_.LineEnd(text, start)));
    }
    return true;
}

std::string StringList::Line(std::int32_t n) const
{
    if (n < 0 || !FindLine(static_cast<std::size_t>(n))) return {};
    const auto line = static_cast<std::size_t>(n);
    const std::size_t start = line == 0 ? 0 : LineFinder::NextLineStart(Text(), ends_[line - 1]);
    return std::string(Text().substr(start, ends_[line] - start));
}

std::int32_t StringList::Count() const
{
    while (FindLine(ends_.size())) {
    }
    return static_cast<std::int32_t>(ends_.size());
}

} // namespace keycheck
