#include "analysis/line_store.h"

#include <string>

#include "analysis/parse_int.h"
#include "analysis/render.h"

namespace keycheck {

namespace {

// Where the digits of any line that starts before it are sure to stop:
// just past the text's last byte that is no digit. When the text ends in
// more digits than a short number has, no line is read by that promise
// (the fence is the start), so that a long run is not looked through twice.
const char* DigitsFence(const char* begin, const char* end)
{
    const char* fence = end;
    while (fence != begin && end - fence <= ShortDecimalDigits && DigitValue(fence[-1]) <= 9) --fence;
    return fence != begin && DigitValue(fence[-1]) <= 9 ? begin : fence;
}

// Converts the lines from at that are one to ShortDecimalDigits digits and
// their break, as nearly every key line is, while they start before fence;
// stops at the first other line. at and value move past what was converted.
// A loop of its own, as it is tighter than one that also holds the others.
void ConvertShortLines(const char*& at, const char* fence, const char* end, std::int32_t*& value,
                       const std::int32_t* lastValue)
{
    const char* line = at;
    std::int32_t* out = value;
    while (out != lastValue && line < fence) {
        const char* stop = line;
        const std::uint32_t magnitude = ReadFencedDigits(stop);
        if (const std::ptrdiff_t digits = stop - line; digits == 0 || digits > ShortDecimalDigits) break;
        // No byte of a break is a digit.
        if (*stop == LF) {
            line = stop + 1;
        } else if (*stop == CR && stop + 1 != end && stop[1] == LF) {
            line = stop + 2;
        } else {
            break;
        }
        *out++ = static_cast<std::int32_t>(magnitude);
    }
    at = line;
    value = out;
}

} // namespace

void OutputSink::AddNumberedLines(std::span<const std::int32_t> values)
{
    for (std::size_t i = 0; i < values.size(); ++i) AddOutputLine(static_cast<std::int32_t>(i), values[i]);
}

void LineSink::AddOutputLine(std::int32_t left, std::int32_t right)
{
    Add(OutputLine(left, right));
}

std::int32_t LineStore::ConvertLines(std::span<std::int32_t> values) const
{
    std::string room;
    std::size_t n = 0;
    for (; n < values.size(); ++n) {
        const auto value = TryStrToInt(LineView(static_cast<std::int32_t>(n), room));
        if (!value) break;
        values[n] = *value;
    }
    return static_cast<std::int32_t>(n);
}

QuotedText LineStore::QuotedLine(std::int32_t n) const
{
    return QuotedText(Line(n));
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
    if (text_.empty() && fileText_) text_.assign(fileText_->View());
    fileText_.reset();
    // A last line without its break gets one first, or the two would merge.
    if (!text_.empty() && text_.back() != CR && text_.back() != LF) text_.append({CR, LF});
    text_.append(line).append({CR, LF});
    // Every line found so far keeps its place; only the count grows.
    count_ = -1;
}

void StringList::Clear()
{
    text_.clear();
    fileText_.reset();
    Reset();
}

void StringList::SetText(std::string_view text)
{
    // Any break form ends a line here, so the text is kept as it is.
    text_.assign(text);
    fileText_.reset();
    Reset();
}

void StringList::TakeFileText(KeyBuffer&& fileText)
{
    auto shared = std::make_shared<const KeyBuffer>(std::move(fileText));
    text_.clear();
    fileText_ = std::move(shared);
    Reset();
}

void StringList::Reset()
{
    foundLine_ = -1;
    count_ = -1;
}

std::string_view StringList::Text() const
{
    if (!text_.empty()) return text_;
    return fileText_ ? fileText_->View() : std::string_view();
}

std::string_view StringList::LineView(std::int32_t n) const
{
    if (n < 0) return {};
    const std::string_view text = Text();
    if (n < foundLine_) foundLine_ = -1;
    while (foundLine_ < n) {
        const std::size_t start = foundLine_ < 0 ? 0 : LineFinder::NextLineStart(text, foundEnd_);
        // The empty piece after a final break is no line.
        if (start >= text.size()) return {};
        foundStart_ = start;
        foundEnd_ = LineFinder::LineEnd(text, start);
        ++foundLine_;
    }
    return {text.data() + foundStart_, foundEnd_ - foundStart_};
}

std::string_view StringList::LineView(std::int32_t n, std::string& /*room*/) const
{
    return LineView(n);
}

std::int32_t StringList::ConvertLines(std::span<std::int32_t> values) const
{
    const std::string_view text = Text();
    const char* at = text.data();
    const char* const end = at + text.size();
    std::int32_t* value = values.data();
    std::int32_t* const lastValue = value + values.size();
    const char* const fence = DigitsFence(at, end);
    while (true) {
        ConvertShortLines(at, fence, end, value, lastValue);
        // The empty piece after a final break is no line.
        if (value == lastValue || at == end) break;
        // Any other line is found by the line rule and converted whole.
        const auto offset = static_cast<std::size_t>(at - text.data());
        const std::size_t stop = LineFinder::LineEnd(text, offset);
        const auto converted = TryStrToInt(text.substr(offset, stop - offset));
        if (!converted) break;
        *value++ = *converted;
        at = text.data() + std::min(LineFinder::NextLineStart(text, stop), text.size());
    }
    return static_cast<std::int32_t>(value - values.data());
}

QuotedText StringList::QuotedLine(std::int32_t n) const
{
    const std::string_view line = LineView(n);
    if (text_.empty() && fileText_) return {line, fileText_};
    return QuotedText(line);
}

std::string StringList::Line(std::int32_t n) const
{
    return std::string(LineView(n));
}

std::int32_t StringList::Count() const
{
    if (count_ < 0) {
        const std::string_view text = Text();
        std::int32_t count = 0;
        for (std::size_t start = 0; start < text.size(); ++count) {
            start = LineFinder::NextLineStart(text, LineFinder::LineEnd(text, start));
        }
        count_ = count;
    }
    return count_;
}

} // namespace keycheck
