// Errors of the key analysis. Each kind builds its message text in one place
// from the offending input; the message is all a user ever sees of an error.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace keycheck {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// What a user is told when memory runs out: std::bad_alloc's own text
// names no problem a user knows.
inline constexpr std::string_view OutOfMemoryMessage = "out of memory";

// A file could not be opened or read.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(std::string_view fileName);
};

// A text was too large for the line store that was to hold it.
class EInvalidOperation : public Exception {
public:
    EInvalidOperation();
};

// A text is not an integer; line is the key line that holds it, when it
// comes from one.
class EConvertError : public Exception {
public:
    explicit EConvertError(std::string_view text, std::optional<std::int32_t> line = std::nullopt);
    std::optional<std::int32_t> Line() const noexcept { return line_; }

private:
    std::optional<std::int32_t> line_;
};

} // namespace keycheck
