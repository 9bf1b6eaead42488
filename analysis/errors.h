// Errors of the key analysis. Each kind builds its message text in one place
// from the offending input. Beside the message an error may carry a reason:
// a short English text of what lay behind it (the system's error, what is
// odd about a line), for a user who asks why. The message never depends on
// it.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace keycheck {

class Exception : public std::exception {
public:
    explicit Exception(std::string message, std::string reason = {})
        : message_(std::move(message)), reason_(std::move(reason))
    {
    }
    const std::string& Message() const noexcept { return message_; }
    // Why it happened, in words; empty when nothing more is known.
    const std::string& Reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    std::string reason_;
};

// What a user is told when memory runs out: std::bad_alloc's own text
// names no problem a user knows.
inline constexpr std::string_view OutOfMemoryMessage = "out of memory";

// A file could not be opened or read.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(std::string_view fileName, std::string reason = {});
};

// A text was too large for the line store that was to hold it; its reason
// says so, with the capacity.
class EInvalidOperation : public Exception {
public:
    EInvalidOperation();
};

// A text is not an integer; line is the key line that holds it, when it
// comes from one. Its reason is ConversionReason(text) (reasons.h) unless
// one is given.
class EConvertError : public Exception {
public:
    explicit EConvertError(std::string_view text, std::optional<std::int32_t> line = std::nullopt);
    EConvertError(std::string_view text, std::optional<std::int32_t> line, std::string reason);
    std::optional<std::int32_t> Line() const noexcept { return line_; }
    // The text that did not convert, as the message quotes it.
    std::string_view Text() const noexcept;

private:
    std::optional<std::int32_t> line_;
};

} // namespace keycheck
