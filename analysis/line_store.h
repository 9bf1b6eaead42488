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

protected:
    // Replaces every line with those of a key text that loading has just
    // built. A store that can keep the string itself saves copying it.
    virtual void TakeKeyText(std::string&& keyText) { SetText(keyText); }
};

// A line store held in memory as one key text. Lines are found as they are
// first read, so a store read only at its start never scans the rest; like
// every line store it serves one caller at a time. Up to 4 GiB of text.
class StringList final : public LineStore {
public:
    void Add(std::string_view line) override;
    void Clear() override;
    void SetText(std::string_view keyText) override;
    std::string Line(std::int32_t n) const override;

    // Every line as a string of its own, for comparing whole stores; built
    // when first asked for.
    const std::vector<std::string>& Lines() const;

private:
    void TakeKeyText(std::string&& keyText) override;
    void Reset();
    // Finds the lines up to line n; false when the text has no line n.
    bool FindLine(std::size_t n) const;

    // Every line, each followed by CR LF but perhaps the last.
    std::string text_;
    // ends_[i] is where line i stops: at its CR, or at the end of text_.
    mutable std::vector<std::uint32_t> ends_;
    mutable std::vector<std::string> lines_;
};

} // namespace keycheck
