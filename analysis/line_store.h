// Line stores: ordered lists of text lines, addressed from line 0. The
// analysis reads key lines from one and appends its output lines to others;
// the window's text views and the command line's output streams plug in here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "analysis/errors.h"
#include "analysis/key_buffer.h"
#include "analysis/key_text.h"

namespace keycheck {

// Where the analysis's output lines go, each as its two numbers: a sink
// that keeps the numbers, or nothing, never renders the line.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void AddOutputLine(std::int32_t left, std::int32_t right) = 0;
    // The lines "i - values[i]" for each i from 0, in order: a whole list
    // in one call, which a sink that keeps nothing answers at once.
    virtual void AddNumberedLines(std::span<const std::int32_t> values);
};

// A sink that keeps nothing, for a list nobody reads.
class NullSink final : public OutputSink {
public:
    void AddOutputLine(std::int32_t /*left*/, std::int32_t /*right*/) override {}
    void AddNumberedLines(std::span<const std::int32_t> /*values*/) override {}
};

// Where text lines go, one whole line at a time; an output line goes as
// OutputLine (render.h) renders it.
class LineSink : public OutputSink {
public:
    // line holds no line break.
    virtual void Add(std::string_view line) = 0;
    void AddOutputLine(std::int32_t left, std::int32_t right) override;
};

class LineStore : public LineSink {
public:
    virtual void Clear() = 0;
    // Replaces every line with the lines of text, split by the line rule
    // (LineFinder in key_text.h).
    virtual void SetText(std::string_view text) = 0;
    // The whole text of line n without its break; empty when there is no
    // line n.
    virtual std::string Line(std::int32_t n) const = 0;
    // The same as a view, valid until the store changes or room is used
    // again: a store that holds its text as it is read gives a view into
    // it, any other a copy held in room.
    virtual std::string_view LineView(std::int32_t n, std::string& room) const;
    // Converts lines 0 to values.size() - 1 into values, each as
    // TryStrToInt (parse_int.h) converts its text, and returns how many
    // converted before the first that does not; a line past the last one
    // never does. One call for the lines the key check reads, which a store
    // that holds its text as read finds and converts in one pass.
    virtual std::int32_t ConvertLines(std::span<std::int32_t> values) const;
    // Line n as an error quotes it: a copy, unless the store can share the
    // text the line lies in.
    virtual QuotedText QuotedLine(std::int32_t n) const;
    // The number of lines.
    virtual std::int32_t Count() const = 0;
    // Replaces every line with those of a file's text as loading read it
    // (key_text.h), its breaks as they were: the one way loaded bytes reach
    // a store. A store that reads its lines in place keeps the buffer.
    virtual void TakeFileText(KeyBuffer&& fileText) = 0;

    // Leaves the store as it was when the file cannot be loaded.
    void LoadFromFile(const std::string& fileName) { TakeFileText(LoadFileText(fileName)); }
};

// A line store held in memory as one text, its lines ended by CR LF, a lone
// CR or a lone LF alike, so that a loaded file is kept as it was read.
// Lines are found as they are read, from the last one found, so that reading
// them in order finds each line once and a store read only at its start
// never scans the rest; reading an earlier line looks again from line 0.
// Like every line store it serves one caller at a time.
class StringList final : public LineStore {
public:
    void Add(std::string_view line) override;
    void Clear() override;
    void SetText(std::string_view text) override;
    std::string Line(std::int32_t n) const override;
    std::string_view LineView(std::int32_t n, std::string& room) const override;
    std::string_view LineView(std::int32_t n) const;
    std::int32_t ConvertLines(std::span<std::int32_t> values) const override;
    // A line of a loaded file is quoted with the file's text shared, not
    // copied.
    QuotedText QuotedLine(std::int32_t n) const override;
    std::int32_t Count() const override;
    void TakeFileText(KeyBuffer&& fileText) override;

private:
    void Reset();
    std::string_view Text() const;

    // The text is a loaded file's as it was read, until a line is appended;
    // then, as after SetText or Add, it is held in text_. At most one of the
    // two is not empty. The file's text is shared with the errors that quote
    // its lines, so that it outlives the store's next text while they do.
    std::shared_ptr<const KeyBuffer> fileText_;
    std::string text_;
    // The last line found (-1 for none yet): its number, where it starts and
    // where it stops, at its break or at the end of the text.
    mutable std::int32_t foundLine_ = -1;
    mutable std::size_t foundStart_ = 0;
    mutable std::size_t foundEnd_ = 0;
    // The number of lines once counted, -1 before.
    mutable std::int32_t count_ = -1;
};

} // namespace keycheck
