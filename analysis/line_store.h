// Line stores: ordered lists of text lines, addressed from line 0. The
// analysis reads key lines from one and appends its output lines to others;
// the window's text views and the command line's output streams plug in here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keycheck {

// Where output lines go, one whole line at a time.
class LineSink {
public:
    virtual ~LineSink() = default;
    // line holds no line break.
    virtual void Add(std::string_view line) = 0;
};

class LineStore : public LineSink {
public:
    virtual void Clear() = 0;
    // Replaces every line with the lines of keyText (see key_text.h).
    virtual void SetText(std::string_view keyText) = 0;
    // The whole text of line n without its break; empty when there is no
    // line n.
    virtual std::string Line(std::int32_t n) const = 0;

    // Leaves the store as it was when the file cannot be loaded.
    void LoadFromFile(const std::string& fileName);
};

// A line store held in memory.
class StringList final : public LineStore {
public:
    void Add(std::string_view line) override;
    void Clear() override;
    void SetText(std::string_view keyText) override;
    std::string Line(std::int32_t n) const override;

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

} // namespace keycheck
