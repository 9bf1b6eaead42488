#include "analysis/line_store.h"

#include <algorithm>

#include "analysis/key_text.h"

namespace keycheck {

namespace {

constexpr std::string_view LineBreak = "\r\n";

} // namespace

void LineStore::LoadFromFile(const std::string& fileName)
{
    TakeKeyText(LoadKeyText(fileName));
}

void StringList::Add(std::string_view line)
{
    // A last line without its break gets one first, or the two would merge.
    if (!text_.empty() && !text_.ends_with(LineBreak)) text_.append(LineBreak);
    text_.append(line).append(LineBreak);
}

void StringList::Clear()
{
    text_.clear();
    Reset();
}

void StringList::SetText(std::string_view keyText)
{
    // A key text is kept as it is; any other breaks are unified first, so
    // that every line ends at a CR.
    if (UnifiedSize(keyText) == keyText.size()) {
        text_.assign(keyText);
    } else {
        text_ = UnifyLineBreaks(keyText);
    }
    Reset();
}

void StringList::TakeKeyText(std::string&& keyText)
{
    text_ = std::move(keyText);
    Reset();
}

void StringList::Reset()
{
    ends_.clear();
    lines_.clear();
}

bool StringList::FindLine(std::size_t n) const
{
    while (ends_.size() <= n) {
        const std::size_t start = ends_.empty() ? 0 : ends_.back() + LineBreak.size();
        // The empty piece after a final break is no line.
        if (start >= text_.size()) return false;
        const std::size_t end = std::min(text_.find('\r', start), text_.size());
        ends_.push_back(static_cast<std::uint32_t>(end));
    }
    return true;
}

std::string StringList::Line(std::int32_t n) const
{
    if (n < 0 || !FindLine(static_cast<std::size_t>(n))) return {};
    const auto line = static_cast<std::size_t>(n);
    const std::size_t start = line == 0 ? 0 : ends_[line - 1] + LineBreak.size();
    return text_.substr(start, ends_[line] - start);
}

const std::vector<std::string>& StringList::Lines() const
{
    while (FindLine(lines_.size())) lines_.push_back(Line(static_cast<std::int32_t>(lines_.size())));
    return lines_;
}

} // namespace keycheck
