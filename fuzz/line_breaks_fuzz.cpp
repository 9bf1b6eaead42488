// Key text and line splitting on arbitrary bytes: no line holds CR, LF or
// NUL; the lines joined with CR LF give back the key text, up to a final
// break; unifying a key text again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analysis/key_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string keyText = keycheck::MakeKeyText(bytes);
    const auto lines = keycheck::SplitLines(keyText);

    std::string joined;
    for (const auto& line : lines) {
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
        joined.append(line).append("\r\n");
    }
    const bool endsWithBreak = keyText.size() >= 2 && keyText.compare(keyText.size() - 2, 2, "\r\n") == 0;
    if (!endsWithBreak && !joined.empty()) joined.resize(joined.size() - 2);
    if (joined != keyText) std::abort();
    if (keycheck::UnifyLineBreaks(keyText) != keyText) std::abort();
    // Unifying never shrinks a text: the capacity check relies on it.
    if (keycheck::UnifyLineBreaks(bytes).size() < bytes.size()) std::abort();
    return 0;
}
