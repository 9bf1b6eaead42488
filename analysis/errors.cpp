#include "analysis/errors.h"

#include "analysis/reasons.h"

namespace keycheck {

namespace {

constexpr std::string_view ConvertBefore = "'";
constexpr std::string_view ConvertAfter = "' is not a valid integer value";

std::string Fill(std::string_view before, std::string_view insert, std::string_view after)
{
    std::string text;
    text.reserve(before.size() + insert.size() + after.size());
    text.append(before).append(insert).append(after);
    return text;
}

} // namespace

EFOpenError::EFOpenError(std::string_view fileName, std::string reason)
    : Exception(Fill("Cannot open file ", fileName, {}), std::move(reason))
{
}

EInvalidOperation::EInvalidOperation() : Exception("Text exceeds memo capacity", std::string(TooLargeReason))
{
}

EConvertError::EConvertError(std::string_view text, std::optional<std::int32_t> line)
    : EConvertError(text, line, ConversionReason(text))
{
}

EConvertError::EConvertError(std::string_view text, std::optional<std::int32_t> line, std::string reason)
    : Exception(Fill(ConvertBefore, text, ConvertAfter), std::move(reason)), line_(line)
{
}

std::string_view EConvertError::Text() const noexcept
{
    const std::string_view message = Message();
    return message.substr(ConvertBefore.size(), message.size() - ConvertBefore.size() - ConvertAfter.size());
}

} // namespace keycheck
