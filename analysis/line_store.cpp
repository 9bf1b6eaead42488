#include "analysis/line_store.h"

#include <algorithm>
#include <cstring>

#include "analysis/key_text.h"

namespace keycheck {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr std::string_view LineBreak = "\r\n";

} // namespace

void LineStore::LoadFromFile(const std::string& fileName)
{
    TakeFileText(LoadFileText(fileName));
}

void LineStore::TakeFileText(KeyBuffer&& fileText)
{
    TakeKeyText(UnifyLineBreaks(fileText.View()));
}

void StringList::Add(std::string_view line)
{
    // A loaded file's buffer has no room to grow into; appending is rare
    // enough that copying the text once is cheaper than keeping spare room.
    if (text_.empty() && fileText_.Size() != 0) text_.assign(fileText_.View());
    fileText_ = KeyBuffer();
    // A last line without its break gets one first, or the two would merge.
    if (!text_.empty() && text_.back() != CR && text_.back() != LF) text_.append(LineBreak);
    text_.append(line).append(LineBreak);
    nextLf_ = Unsearched;
}

void StringList::Clear()
{
    text_.clear();
    fileText_ = KeyBuffer();
    Reset();
}

void StringList::SetText(std::string_view keyText)
{
    // Any break form ends a line here, so the text is kept as it is.
    text_.assign(keyText);
    fileText_ = KeyBuffer();
    Reset();
}

void StringList::TakeKeyText(std::string&& keyText)
{
    text_ = std::move(keyText);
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
    lines_.clear();
    nextLf_ = Unsearched;
}

std::string_view StringList::Text() const
{
    return text_.empty() ? fileText_.View() : std::string_view(text_);
}

std::size_t StringList::LineEnd(std::size_t start) const
{
    // The next LF is remembered, so that a text without LFs, or with long
    // stretches between them, is searched for one only once; a CR is looked
    // for only before that LF.
    const std::string_view text = Text();
    if (nextLf_ == Unsearched || nextLf_ < start) nextLf_ = text.find(LF, start);
    const std::size_t lf = std::min(nextLf_, text.size());
    const void* cr = std::memchr(text.data() + start, CR, lf - start);
    return cr == nullptr ? lf : static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
}

std::size_t StringList::NextLineStart(std::size_t end) const
{
    const std::string_view text = Text();
    const bool crLf = end + 1 < text.size() && text[end] == CR && text[end + 1] == LF;
    return end + (crLf ? 2 : 1);
}

bool StringList::FindLine(std::size_t n) const
{
    while (ends_.size() <= n) {
        const std::size_t start = ends_.empty() ? 0 : NextLineStart(ends_.back());
        // The empty piece after a final break is no line.
        if (start >= Text().size()) return false;
        ends_.push_back(static_cast<std::uint32_t>(LineEnd(start)));
    }
    return true;
}

std::string StringList::Line(std::int32_t n) const
{
    if (n < 0 || !FindLine(static_cast<std::size_t>(n))) return {};
    const auto line = static_cast<std::size_t>(n);
    const std::size_t start = line == 0 ? 0 : NextLineStart(ends_[line - 1]);
    return std::string(Text().substr(start, ends_[line] - start));
}

const std::vector<std::string>& StringList::Lines() const
{
    while (FindLine(lines_.size())) lines_.push_back(Line(static_cast<std::int32_t>(lines_.size())));
    return lines_;
}

} // namespace keycheck
