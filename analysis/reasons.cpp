/*
 * Puts into fixed English words why a key file or key line fails, from the facts a caller already
 * holds: a system error number, a file mode, a line's text, a line count. ConversionReason tries
 * its checks in a set order and stops at the first that fits: an empty line, encoding marks,
 * blanks only, a number wrapped in blanks, the first control or invisible character, the first
 * character outside ASCII, a number out of range, and a space inside the number. Character
 * positions come from FirstCharacter, which reads UTF-8 only when the whole line is valid UTF-8.
 * PlainTextAdvice looks for the same start marks as ConversionReason.
 */
#include "analysis/reasons.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/stat.h>

#include "analysis/parse_int.h"
#include "analysis/visible.h"

namespace keycheck {

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LittleMark = "\xFF\xFE";
constexpr std::string_view Utf16BigMark = "\xFE\xFF";

// U+XXXX, with four hexadecimal digits or six beyond U+FFFF.
std::string CodePoint(char32_t c)
{
    std::string code = "U+";
    // The shift walks the nibbles from the top, four of them or six above U+FFFF: for 0x1F600 it
    // starts at 20, giving six digits.
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) code += HexDigits[(c >> shift) & 0xF];
    return code;
}

bool IsUtf8(std::string_view text)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); i += length) {
        // A length of 0 marks bytes that do not decode; returning there also keeps the loop from
        // standing still on them.
        Utf8At(text, i, length);
        if (length == 0) return false;
    }
    return true;
}

// The first character of text for which found is true, with its column
// (from 1): characters are decoded as UTF-8 when all of text is valid
// UTF-8, else each byte is one, as Latin-1. Nothing is copied, since a line
// may be as large as a key text.
template <typename Found>
std::optional<std::pair<char32_t, std::size_t>> FirstCharacter(std::string_view text, Found found)
{
    // The choice is made once for the whole line, so that every column counts in one unit.
    const bool utf8 = IsUtf8(text);
    // Starts at 1 because the Latin-1 path never calls Utf8At, so length must already step one
    // byte.
    std::size_t length = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < text.size(); i += length, ++column) {
        const char32_t c = utf8 ? Utf8At(text, i, length) : static_cast<unsigned char>(text[i]);
        if (found(c)) return std::pair{c, column};
    }
    return std::nullopt;
}

// The name of a character that shows as nothing, or as a blank that is not
// the space; empty for any other.
std::string_view InvisibleName(char32_t c)
{
    switch (c) {
    case 0x00A0: return "a no-break space";
    case 0x00AD: return "a soft hyphen";
    case 0x034F: return "a combining grapheme joiner";
    case 0x061C: return "an Arabic letter mark";
    case 0x180E: return "a Mongolian vowel separator";
    case 0x200B: return "a zero-width space";
    case 0x200C: return "a zero-width non-joiner";
    case 0x200D: return "a zero-width joiner";
    case 0x200E: return "a left-to-right mark";
    case 0x200F: return "a right-to-left mark";
    case 0x2028: return "a line separator";
    case 0x2029: return "a paragraph separator";
    case 0x202F: return "a narrow no-break space";
    case 0x205F: return "a medium mathematical space";
    case 0x2060: return "a word joiner";
    case 0x3000: return "an ideographic space";
    case 0xFEFF: return "a zero-width no-break space (a byte-order mark)";
    default: break;
    }
    // These ranges come after the named single characters, so each of those keeps its own name.
    if (c >= 0x2000 && c <= 0x200A) return "a typographic space";
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return "a text direction control";
    if ((c >= 0x2061 && c <= 0x2064) || (c >= 0xE0000 && c <= 0xE007F)) return "an invisible character";
    return {};
}

bool IsControl(char32_t c)
{
    // Tab, CR and LF are among these; ConversionReason names a tab apart from the other controls.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// "a space", "3 tabs", "2 spaces and a tab": the blanks in text.
std::string Blanks(std::string_view text)
{
    const auto count = [&](char blank, std::string_view one, std::string_view many) -> std::string {
        const auto n = std::count(text.begin(), text.end(), blank);
        if (n == 0) return {};
        return n == 1 ? std::string(one) : std::to_string(n) + " " + std::string(many);
    };
    const std::string spaces = count(' ', "a space", "spaces");
    const std::string tabs = count('\t', "a tab", "tabs");
    // With one kind missing, the other stands alone, or the result is empty when there are
    // neither; with both, "2 spaces and a tab".
    if (spaces.empty() || tabs.empty()) return spaces + tabs;
    return spaces + " and " + tabs;
}

// Written as a number, and so failing only for its size: the conversion's
// own forms, digits and all, of either base.
std::string_view RangeReason(std::string_view text)
{
    // Value and NotANumber give an empty reason, so ConversionReason moves on to its last check.
    switch (ConvertInt(text).outcome) {
    case Conversion::OutOfRange: return "out of range: a value lies from -2147483648 to 2147483647";
    case Conversion::HexOutOfRange: return "out of range: a hexadecimal value has at most 8 significant digits";
    case Conversion::Value:
    case Conversion::NotANumber: break;
    }
    return {};
}

} // namespace

std::string ErrnoReason(int error)
{
    switch (error) {
    case ENOENT: return "no such file or directory";
    case ENOTDIR: return "a part of the path is not a directory";
    case EACCES: return "permission denied";
    case ENAMETOOLONG: return "the file name is too long";
    case ELOOP: return "too many symbolic links on the path";
    case EMFILE: return "too many open files in this program";
    case ENFILE: return "too many open files in the system";
    case EIO: return "input/output error";
    case ENOMEM: return "out of memory";
    default: break;
    }
    // The C locale's text, not the user's, so that it reads alike for all.
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    std::string text = plain != locale_t{} ? ::strerror_l(error, plain) : "error " + std::to_string(error);
    // Only an ASCII capital is lowered, so a text starting with any other byte is left as it is.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string_view FileKindReason(mode_t mode)
{
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "not a regular file: a directory";
    if (S_ISFIFO(mode)) return "not a regular file: a FIFO";
    if (S_ISSOCK(mode)) return "not a regular file: a socket";
    if (S_ISCHR(mode)) return "not a regular file: a character device";
    if (S_ISBLK(mode)) return "not a regular file: a block device";
    return "not a regular file";
}

std::string ConversionReason(std::string_view text)
{
    if (text.empty()) return "the line is empty";
    if (text.starts_with(Utf16LittleMark)) {
        return "UTF-16 text, little-endian: the line starts with the byte-order mark FF FE";
    }
    if (text.starts_with(Utf16BigMark))
        return "UTF-16 text, big-endian: the line starts with the byte-order mark FE FF";
    if (text.starts_with(Utf8Mark)) return "a UTF-8 byte-order mark (EF BB BF) at the start of the line";

    // find_first_not_of gives npos on an all-blank line; min clamps it to size, and the return
    // below comes before end, which then wraps to 0, is used.
    const std::size_t start = std::min(text.find_first_not_of(" \t"), text.size());
    const std::size_t end = text.find_last_not_of(" \t") + 1;
    if (start == text.size()) return "the line holds only blanks: " + Blanks(text);
    const std::string_view before = text.substr(0, start);
    const std::string_view after = text.substr(end);
    // The text is a number once the blanks around it are trimmed, so the blanks alone are at
    // fault. If the only blanks are leading spaces, ConvertInt accepts the text and the reason is
    // empty.
    if (TryStrToInt(text.substr(start, end - start))) {
        // Spaces alone before a number are allowed, so a tab is among them.
        std::string reason;
        if (before.find('\t') != std::string_view::npos) reason = Blanks(before) + " before the number";
        // For "\t12 " this gives "a tab before the number and a space after the number".
        if (!after.empty()) reason += (reason.empty() ? "" : " and ") + Blanks(after) + " after the number";
        return reason;
    }

    const auto at = [](std::size_t column) { return " at column " + std::to_string(column); };
    // Controls and invisible characters are looked for over the whole line before anything outside
    // ASCII, so a no-break space is named as such and not as a character outside ASCII.
    const auto odd = FirstCharacter(text, [](char32_t c) { return IsControl(c) || !InvisibleName(c).empty(); });
    if (odd) {
        const auto [c, column] = *odd;
        if (c == '\t') return "a tab" + at(column);
        if (IsControl(c)) return "a control character " + CodePoint(c) + at(column);
        return std::string(InvisibleName(c)) + " " + CodePoint(c) + at(column);
    }
    if (const auto other = FirstCharacter(text, [](char32_t c) { return c > 0x7F; })) {
        return "a character outside ASCII, " + CodePoint(other->first) + "," + at(other->second);
    }
    // Asked only after the character checks, since ConvertInt reports a line holding odd
    // characters as no number at all.
    if (const std::string_view range = RangeReason(text); !range.empty()) return std::string(range);
    // The first space after the first non-space. A match before end lies between non-blanks: for
    // "12 34" inner is 2, giving column 3.
    const std::size_t inner = text.find(' ', text.find_first_not_of(' '));
    if (inner < end) return "a space inside the number" + at(inner + 1);
    return {};
}

std::string TooLargeReason(std::size_t limit)
{
    return "too large: more than " + std::to_string(limit) + " bytes once every line break is CR LF";
}

std::string PastTheEndReason(std::int32_t lineCount, std::int32_t linesNeeded)
{
    const std::string needs = "; a key needs " + std::to_string(linesNeeded);
    // Zero and one lines get wordings of their own; any other count gets the plural.
    if (lineCount == 0) return "past the end: the key text is empty" + needs;
    if (lineCount == 1) return "past the end: the key text has 1 line" + needs;
    return "past the end: the key text has " + std::to_string(lineCount) + " lines" + needs;
}

std::string_view PlainTextAdvice(std::string_view text)
{
    // A UTF-16 mark and a UTF-8 mark start with different bytes, so at most one of these branches
    // fits a text.
    if (text.starts_with(Utf16LittleMark) || text.starts_with(Utf16BigMark)) {
        return "Save the key again as plain text in an 8-bit encoding: in the editor's Save As, choose UTF-8 or "
               "ASCII, not UTF-16 or \"Unicode\".";
    }
    if (text.starts_with(Utf8Mark)) {
        return "Save the key again as plain text without a byte-order mark: in the editor's Save As, choose UTF-8 "
               "(not \"UTF-8 with BOM\") or ASCII.";
    }
    return {};
}

} // namespace keycheck
