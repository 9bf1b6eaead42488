#include "analysis/line_store.h"

#include "analysis/key_text.h"

namespace keycheck {

void LineStore::LoadFromFile(const std::string& fileName)
{
    SetText(LoadKeyText(fileName));
}

void StringList::Add(std::string_view line)
{
    lines_.emplace_back(line);
}

void StringList::Clear()
{
    lines_.clear();
}

void StringList::SetText(std::string_view keyText)
{
    lines_ = SplitLines(keyText);
}

std::string StringList::Line(std::int32_t n) const
{
    if (n < 0 || static_cast<std::size_t>(n) >= lines_.size()) return {};
    return lines_[static_cast<std::size_t>(n)];
}

} // namespace keycheck
