#include "analysis/line_store.h"

#include "analysis/render.h"

namespace keycheck {

void LineSink::AddOutputLine(std::int32_t left, std::int32_t right)
{
    Add(OutputLine(left, right));
}

std::string_view LineStore::LineView(std::int32_t n, std::string& room) const
{
    room = Line(n);
    return room;
}

void StringList::Add(std::string_view line)
{
    // A loaded file's buffer has no room to grow into; appending is rare
    // enough that copying the text once is cheaper than keeping spare room.
    if (text_.empty() && fileText_.Size() != 0) text_.assign(fileText_.View());
    fileText_ = KeyBuffer();
    // A last line without its break gets one first, or the two would merge.
    if (!text_.empty() && text_.back() != CR && text_.back() != LF) text_.append({CR, LF});
    text_.append(line).append({CR, LF});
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
    lines_.clear();
}

std::string_view StringList::Text() const
{
    return text_.empty() ? fileText_.View() : std::string_view(text_);
}

bool StringList::FindLine(std::size_t n) const
{
    const std::string_view text = Text();
    while (lines_.size() <= n) {
        const std::size_t start = lines_.empty() ? 0 : LineFinder::NextLineStart(text, lines_.back().end);
        // The empty piece after a final break is no line.
        if (start >= text.size()) return false;
        lines_.push_back(
            {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(LineFinder::LineEnd(text, start))});
    }
    return true;
}

std::string_view StringList::LineView(std::int32_t n) const
{
    if (n < 0 || !FindLine(static_cast<std::size_t>(n))) return {};
    const Span line = lines_[static_cast<std::size_t>(n)];
    return Text().substr(line.start, line.end - line.start);
}

std::string_view StringList::LineView(std::int32_t n, std::string& /*room*/) const
{
    return LineView(n);
}

std::string StringList::Line(std::int32_t n) const
{
    return std::string(LineView(n));
}

std::int32_t StringList::Count() const
{
    while (FindLine(lines_.size())) {
    }
    return static_cast<std::int32_t>(lines_.size());
}

} // namespace keycheck
