// Line stores: ordered lists of text lines, addressed from line 0. The
// analysis reads key lines from one and appends its output lines to others;
// the window's text views and the command line's output streams plug in here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/key_buffer.h"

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
    // Replaces every line with those of a file's text as loading has read it
    // (LoadFileText in key_text.h), its breaks not yet unified. A store that
    // can read lines with any break form keeps the buffer itself; by default
    // the breaks are unified and the text goes to TakeKeyText.
    virtual void TakeFileText(KeyBuffer&& fileText);
};

// A line store held in memory as one text, its lines ended by CR LF, a lone
// CR or a lone LF alike, so that a loaded file is kept as it was read,
// without a copy of it with unified breaks. Lines are found as they are
// first read, so a store read only at its start never scans the rest; like
// every line store it serves one caller at a time. Up to 4 GiB of text.
class StringList final : public LineStore {
public:
    void Add(std::string_view line) override;
    void Clear() override;
    void SetText(std::string_view keyText) override;
    std::string Line(std::int32_t n) const override;
    // Takes a file's text as ReadFileText or LoadFileText gave it, as loading
    // does.
    void SetFileText(KeyBuffer&& fileText) { TakeFileText(std::move(fileText)); }

    // Every line as a string of its own, for comparing whole stores; built
    // when first asked for.
    const std::vector<std::string>& Lines() const;

private:
    void TakeKeyText(std::string&& keyText) override;
    void TakeFileText(KeyBuffer&& fileText) override;
    void Reset();
    std::string_view Text() const;
    // Finds the lines up to line n; false when the text has no line n.
    bool FindLine(std::size_t n) const;
    // Where the line that starts at start stops: at its break, or at the end.
    std::size_t LineEnd(std::size_t start) const;
    // Where the line after the one that stops at end starts.
    std::size_t NextLineStart(std::size_t end) const;

    // The text is a loaded file's as it was read, until a line is appended;
    // then, as after SetText or Add, it is held in text_. At most one of the
    // two is not empty.
    KeyBuffer fileText_;
    std::string text_;
    // ends_[i] is where line i stops: at its break, or at the end of the text.
    mutable std::vector<std::uint32_t> ends_;
    // The first LF at or after where the last search for one began, or npos
    // when the text has none from there; Unsearched after the text changed.
    static constexpr std::size_t Unsearched = std::string_view::npos - 1;
    mutable std::size_t nextLf_ = Unsearched;
    mutable std::vector<std::string> lines_;
};

} // namespace keycheck
