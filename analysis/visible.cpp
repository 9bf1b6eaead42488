/*
 * Decodes one UTF-8 character at a time with strict checks, and renders any bytes as printable
 * text, cutting long lines around an ellipsis.
 */
#include "analysis/visible.h"

namespace keycheck {

namespace {

// The length of the UTF-8 sequence that lead starts; 0 for a byte that
// starts none.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they get 0, as continuation bytes
    // 0x80 to 0xBF do.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

} // namespace

char32_t Utf8At(std::string_view text, std::size_t i, std::size_t& length)
{
    // The least code point each sequence length may encode; anything smaller is an overlong form.
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(text[i]);
    length = SequenceLength(lead);
    // Also catches a sequence cut off by the end of text; the character returned is then 0 as
    // well.
    if (length == 0 || length > text.size() - i) return length = 0;
    // Keeps the lead's payload bits: length 2 masks with 0x1F, length 3 with 0x0F, length 4 with
    // 0x07.
    char32_t c = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return length = 0;
        c = (c << 6) | (next & 0x3FU);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is rejected.
    if (c < Smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return length = 0;
    return c;
}

std::string VisibleText(std::string_view text)
{
    std::string visible;
    visible.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            visible += SpaceMark;
        } else if (c == '\t') {
            visible += "\\t";
        } else if (c == '\\') {
            visible += "\\\\";
        } else if (byte > 0x20 && byte < 0x7F) {
            visible += c;
        } else {
            visible += "\\x";
            visible += HexDigits[byte >> 4];
            visible += HexDigits[byte & 0xF];
        }
    }
    return visible;
}

std::string VisibleLine(std::string_view text)
{
    const std::size_t kept = ShownAtEachEnd(text.size(), 0);
    if (kept == text.size()) return VisibleText(text);
    // With no ellipsis units reserved, a 1000-byte line keeps its first and last 300 bytes.
    return VisibleText(text.substr(0, kept)) + "\u2026" + VisibleText(text.substr(text.size() - kept));
}

} // namespace keycheck
