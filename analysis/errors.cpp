/*
 * Turns the facts an Exception holds into text for a user. Parts, Message and Reason each visit
 * the ErrorFacts variant with one lambda per kind, so a new kind added to the variant must be
 * handled in each of them. what() builds the message once and keeps it, and falls back to
 * OutOfMemoryMessage when building it throws std::bad_alloc. Explain adds the reason and, only for
 * a NotAnInteger, the quoted text's line, visible form and advice.
 */
#include "analysis/errors.h"

#include <cerrno>
#include <new>

#include "analysis/parse_int.h"
#include "analysis/reasons.h"
#include "analysis/visible.h"

namespace keycheck {

namespace {

// Gathers the lambdas into one visitor whose call operator picks the lambda whose parameter
// matches the alternative held.
template <class... Kinds> struct Overloaded : Kinds... {
    using Kinds::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class... Kinds> Overloaded(Kinds...) -> Overloaded<Kinds...>;

std::string OpenReason(const OpenFailure& failure)
{
    switch (failure.step) {
    case OpenStep::Unknown: return {};
    // Only looking up the name can fail for want of permission at a folder
    // on the path; past that look, permission is the file's own.
    case OpenStep::Look:
        return failure.error == EACCES ? std::string(FolderNotSearchableReason) : ErrnoReason(failure.error);
    case OpenStep::NotRegular: return std::string(FileKindReason(failure.fileType));
    case OpenStep::Open:
        return failure.error == EACCES ? std::string(FileNotReadableReason) : ErrnoReason(failure.error);
    case OpenStep::Status: return ErrnoReason(failure.error);
    case OpenStep::Lock: return std::string(LockHeldReason);
    // The system's error alone would not tell that the failure came while reading, so the step is
    // prefixed.
    case OpenStep::Read: return "reading failed: " + ErrnoReason(failure.error);
    }
    // Reached only for a step value outside the enumerators.
    return {};
}

} // namespace

MessageParts Exception::Parts() const
{
    return std::visit(Overloaded{
                          [](const OpenFailure& open) { return MessageParts("Cannot open file ", open.fileName, {}); },
                          [](const TooLarge&) { return MessageParts("Text exceeds memo capacity"); },
                          [](const NotAnInteger& convert) {
                              // The parts are views into facts_, which lives as long as the
                              // exception, so the quoted line is not copied.
                              return MessageParts("'", convert.text.View(), "' is not a valid integer value");
                          },
                          [](const OtherError& other) { return MessageParts(other.message); },
                      },
                      facts_);
}

std::string Exception::Message() const
{
    const MessageParts parts = Parts();
    std::string text;
    // One reservation for the three parts, so the appends never reallocate.
    text.reserve(parts.before.size() + parts.inserted.size() + parts.after.size());
    text.append(parts.before).append(parts.inserted).append(parts.after);
    return text;
}

std::string Exception::Reason() const
{
    return std::visit(Overloaded{
                          [](const OpenFailure& open) { return OpenReason(open); },
                          [](const TooLarge& large) { return TooLargeReason(large.limit); },
                          [](const NotAnInteger& convert) {
                              // textLines is set only when the key line lies past the end of its
                              // text; the reason then gives line counts instead of judging the
                              // empty text.
                              return convert.textLines ? PastTheEndReason(*convert.textLines, convert.linesNeeded)
                                                       : ConversionReason(convert.text.View());
                          },
                          [](const OtherError&) { return std::string(); },
                      },
                      facts_);
}

const char* Exception::what() const noexcept
{
    try {
        // An empty message_ means not yet built.
        if (message_.empty()) message_ = Message();
        return message_.c_str();
    } catch (const std::bad_alloc&) {
        // The literal behind the view ends in a NUL, so its data serves as a C string.
        return OutOfMemoryMessage.data();
    }
}

Explanation Explain(const Exception& error)
{
    Explanation why;
    why.reason = error.Reason();
    // Only a NotAnInteger quotes a text; for other kinds the fields keep their defaults.
    if (const auto* convert = std::get_if<NotAnInteger>(&error.Facts())) {
        why.quotesText = true;
        why.line = convert->line;
        why.shown = VisibleLine(convert->text.View());
        why.advice = PlainTextAdvice(convert->text.View());
    }
    return why;
}

std::int32_t StrToInt(std::string_view text)
{
    const std::optional<std::int32_t> value = TryStrToInt(text);
    if (!value) throw EConvertError(text);
    return *value;
}

} // namespace keycheck
