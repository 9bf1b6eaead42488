#include "analysis/errors.h"

namespace keycheck {

namespace {

std::string Fill(std::string_view before, std::string_view insert, std::string_view after)
{
    std::string text;
    text.reserve(before.size() + insert.size() + after.size());
    text.append(before).append(insert).append(after);
    return text;
}

} // namespace

EFOpenError::EFOpenError(std::string_view fileName) : Exception(Fill("Cannot open file ", fileName, {}))
{
}

EInvalidOperation::EInvalidOperation() : Exception("Text exceeds memo capacity")
{
}

EConvertError::EConvertError(std::string_view text, std::optional<std::int32_t> line)
    : Exception(Fill("'", text, "' is not a valid integer value")), line_(line)
{
}

} // namespace keycheck
