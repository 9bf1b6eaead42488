// The line rule and the capacity count on arbitrary bytes, held against the
// model in tests/key_text_oracle.h: a store given the text that loading
// keeps reads the model's lines, none holding CR, LF or NUL, also after a
// line is appended, and converts its first lines as each alone converts;
// UnifiedSize is the size of the model's key text and never less than the
// text's own, which the capacity check relies on.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "analysis/key_text.h"
#include "analysis/line_store.h"
#include "analysis/parse_int.h"
#include "tests/key_text_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = keycheck_tests::UpToNul(bytes);
    auto expected = keycheck_tests::KeyLines(bytes);

    keycheck::StringList store;
    store.SetText(text);
    for (std::size_t n = 0; n < expected.size(); ++n) {
        const std::string line = store.Line(static_cast<std::int32_t>(n));
        if (line != expected[n] || line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    }
    if (store.Count() != static_cast<std::int32_t>(expected.size())) std::abort();
    // Converting the lines at once stops at the first of the model's lines
    // that does not convert alone, with the value of each before it; also
    // from a file's buffer with no byte past the text, which a read past
    // the end would overrun.
    keycheck::StringList fileStore;
    keycheck_tests::TakeExactBuffer(fileStore, text);
    for (const keycheck::StringList* converting : {&store, &fileStore}) {
        std::int32_t values[8];
        const auto converted = static_cast<std::size_t>(converting->ConvertLines(values));
        std::size_t n = 0;
        for (; n < std::size(values) && n < expected.size(); ++n) {
            const auto value = keycheck::TryStrToInt(expected[n]);
            if (!value) break;
            if (n < converted && values[n] != *value) std::abort();
        }
        if (converted != n) std::abort();
    }
    store.Add("x");
    expected.emplace_back("x");
    if (keycheck_tests::AllLines(store) != expected) std::abort();

    const std::size_t unified = keycheck::UnifiedSize(text);
    if (unified != keycheck_tests::KeyText(bytes).size() || unified < text.size()) std::abort();
    return 0;
}
