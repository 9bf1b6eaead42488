// Errors of the key analysis. Each kind keeps the facts of its failure as
// fields (ErrorFacts); its message and its reason are built from them, each
// in one function (Message, Reason), so a front end reads the fields it
// needs and never takes a message apart. The message never depends on the
// reason: a short English text of what lay behind the failure (the
// system's error, what is odd about a line), for a user who asks why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <sys/types.h>

namespace keycheck {

// What a user is told when memory runs out: std::bad_alloc's own text
// names no problem a user knows.
inline constexpr std::string_view OutOfMemoryMessage = "out of memory";

// The step of loading at which a file could not be had.
enum class OpenStep {
    // Nothing more is known than the name.
    Unknown,
    // Looking the name up failed (error).
    Look,
    // The name, or the descriptor opened from it, is no regular file (fileType).
    NotRegular,
    // Opening it failed (error).
    Open,
    // Asking the open file for its status failed (error).
    Status,
    // Another program holds a lock that keeps ours off.
    Lock,
    // Reading it failed (error).
    Read,
};

// A file could not be opened or read.
struct OpenFailure {
    std::string fileName;
    OpenStep step = OpenStep::Unknown;
    // The system's error number, 0 when the step has none.
    int error = 0;
    // The file's type bits (st_mode), 0 when not looked at.
    mode_t fileType = 0;
};

// A text was larger than the line store that was to hold it.
struct TooLarge {
    // The store's capacity in bytes, counted with every break as CR LF.
    std::size_t limit = 0;
};

// A text an error quotes, and what keeps it alive: the loaded text it lies
// in, which the line store that read it shares, or a copy of its own. A
// line of a loaded file is then quoted without a copy, however long it is.
class QuotedText {
public:
    QuotedText() = default;
    // A copy of text.
    explicit QuotedText(std::string_view text) : QuotedText(std::string(text)) {}
    explicit QuotedText(std::string&& text)
    {
        auto copy = std::make_shared<const std::string>(std::move(text));
        text_ = *copy;
        holder_ = std::move(copy);
    }
    // text lies within what holder keeps.
    QuotedText(std::string_view text, std::shared_ptr<const void> holder) : holder_(std::move(holder)), text_(text) {}
    std::string_view View() const noexcept { return text_; }

private:
    std::shared_ptr<const void> holder_;
    std::string_view text_;
};

// A text is not an integer.
struct NotAnInteger {
    // The whole text that was to be converted, leading blanks included.
    QuotedText text;
    // The key line that held it, when it came from one.
    std::optional<std::int32_t> line;
    // When that line lies past the end of its text: how many lines the
    // text has, and how many a key needs.
    std::optional<std::int32_t> textLines;
    std::int32_t linesNeeded = 0;
};

// An error of a kind the analysis does not make, which carries only its
// message: a front end's own, such as the window's abort, which is silent:
// it ends what it interrupts and is shown to nobody.
struct OtherError {
    std::string message;
    bool silent = false;
};

using ErrorFacts = std::variant<OpenFailure, TooLarge, NotAnInteger, OtherError>;

// The message as its fixed parts and the text filled in between them, so
// that a long quoted line can be written without being copied.
struct MessageParts {
    // A message with nothing filled in.
    MessageParts(std::string_view whole = {}) : before(whole) {} // NOLINT(google-explicit-constructor)
    MessageParts(std::string_view before, std::string_view inserted, std::string_view after)
        : before(before), inserted(inserted), after(after)
    {
    }
    std::string_view before;
    std::string_view inserted;
    std::string_view after;
};

class Exception : public std::exception {
public:
    explicit Exception(OtherError other) : facts_(std::move(other)) {}

    const ErrorFacts& Facts() const noexcept { return facts_; }
    MessageParts Parts() const;
    std::string Message() const;
    // Why it happened, in words; empty when nothing more is known. Built
    // when asked for, since only a user who asks why needs it.
    std::string Reason() const;
    // The message, built on the first call; the error is read by one
    // thread at a time.
    const char* what() const noexcept override;

protected:
    struct WithFacts {};
    Exception(WithFacts, ErrorFacts facts) : facts_(std::move(facts)) {}

private:
    ErrorFacts facts_;
    mutable std::string message_;
};

class EFOpenError : public Exception {
public:
    explicit EFOpenError(OpenFailure failure) : Exception(WithFacts{}, std::move(failure)) {}
    explicit EFOpenError(std::string_view fileName) : EFOpenError(OpenFailure{std::string(fileName)}) {}
};

class EInvalidOperation : public Exception {
public:
    explicit EInvalidOperation(std::size_t limit) : Exception(WithFacts{}, TooLarge{limit}) {}
};

class EConvertError : public Exception {
public:
    explicit EConvertError(NotAnInteger facts) : Exception(WithFacts{}, std::move(facts)) {}
    explicit EConvertError(QuotedText text, std::optional<std::int32_t> line = std::nullopt)
        : EConvertError(NotAnInteger{std::move(text), line, std::nullopt, 0})
    {
    }
    explicit EConvertError(std::string_view text) : EConvertError(QuotedText(text)) {}
    // An EConvertError holds nothing else.
    const NotAnInteger& Fact() const noexcept { return *std::get_if<NotAnInteger>(&Facts()); }
    std::optional<std::int32_t> Line() const noexcept { return Fact().line; }
    std::string_view Text() const noexcept { return Fact().text.View(); }
};

// The value of text by the integer conversion (parse_int.h); throws
// EConvertError quoting the whole text otherwise.
std::int32_t StrToInt(std::string_view text);

// What a user who asks why is told of an error beyond its message: its
// reason, and for a text that did not convert, the key line that held it
// (when one did), the text as VisibleLine (visible.h) shows it and
// PlainTextAdvice's sentence (reasons.h). Both front ends word it their own
// way.
struct Explanation {
    std::string reason;
    bool quotesText = false;
    std::optional<std::int32_t> line;
    std::string shown;
    std::string_view advice;
};
// Throws std::bad_alloc when there is no memory to show the text.
Explanation Explain(const Exception& error);

} // namespace keycheck
