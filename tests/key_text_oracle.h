// What the tests, fuzzers and benchmarks hold the key text rules against,
// written apart from the product's own code and in another way: replacing
// substrings rather than scanning for breaks, so that a fault in one is not
// repeated in the other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/key_buffer.h"
#include "analysis/line_store.h"

namespace keycheck_tests {

// The bytes of a file up to its first NUL: the text loading keeps.
inline std::string UpToNul(std::string_view bytes)
{
    return std::string(bytes.substr(0, bytes.find('\0')));
}

// text with every occurrence of from written as to.
inline std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The key text of a file's bytes: cut at the first NUL, every break written
// as CR LF. CR LF first becomes a byte no text holds past the cut, so that
// the lone CRs and LFs that remain can be rewritten one kind at a time.
inline std::string KeyText(std::string_view bytes)
{
    std::string text = ReplaceAll(UpToNul(bytes), "\r\n", std::string_view("\0", 1));
    text = ReplaceAll(std::move(text), "\r", std::string_view("\0", 1));
    text = ReplaceAll(std::move(text), "\n", std::string_view("\0", 1));
    return ReplaceAll(std::move(text), std::string_view("\0", 1), "\r\n");
}

// The lines of a file's bytes: the pieces of its key text between CR LFs;
// the empty piece after a final break is no line.
inline std::vector<std::string> KeyLines(std::string_view bytes)
{
    const std::string text = KeyText(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

// Every line of a store, for comparing whole stores.
inline std::vector<std::string> AllLines(const keycheck::LineStore& store)
{
    std::vector<std::string> lines;
    for (std::int32_t n = 0; n < store.Count(); ++n) lines.push_back(store.Line(n));
    return lines;
}

// Gives store text as a loaded file's buffer of exactly its size, with no
// byte past the text, so that AddressSanitizer reports any read past its end.
inline void TakeExactBuffer(keycheck::StringList& store, std::string_view text)
{
    keycheck::KeyBuffer exact(text.size());
    std::copy(text.begin(), text.end(), exact.Data());
    exact.Resize(text.size());
    store.TakeFileText(std::move(exact));
}

} // namespace keycheck_tests
