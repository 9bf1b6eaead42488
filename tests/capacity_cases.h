// The edges of the capacity: a file's bytes and whether its key text fits.
// The line store contract loads each into every store, and key_text_test
// reads each with the stale sizes a file may report, so a row stands once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/key_text.h"

namespace keycheck_tests {

struct CapacityCase {
    const char* name;
    std::string bytes;
    // The lines of a key text that fits; nothing when it is too large.
    std::optional<std::vector<std::string>> lines;
};

inline const std::vector<CapacityCase>& CapacityCases()
{
    constexpr std::size_t cap = keycheck::KeyTextCapacity;
    const std::string sevens(cap - 2, '7');
    // "9", as many empty lines as there are LFs after the first, "9".
    std::vector<std::string> nines(cap / 2, "");
    nines.front() = nines.back() = "9";
    static const std::vector<CapacityCase> cases = {
        {"exactly at capacity", sevens + "\r\n", {{sevens}}},
        {"one byte over with CR LF", std::string(cap - 1, '7') + "\r\n", std::nullopt},
        {"CR LF exactly at capacity", std::string(cap - 4, '7') + "\r\n\r\n", {{std::string(cap - 4, '7'), ""}}},
        // Each lone LF or lone CR counts two bytes.
        {"lone LFs up to capacity", "9" + std::string(cap / 2 - 1, '\n') + "9", nines},
        {"lone LFs doubling past it", "9" + std::string(cap / 2, '\n') + "9", std::nullopt},
        {"a lone CR grows it to capacity", sevens + "\r", {{sevens}}},
        {"a lone CR grows it one over", std::string(cap - 1, '7') + "\r", std::nullopt},
        {"lone CRs grow it one over", std::string(cap / 2, '\r') + "7", std::nullopt},
        {"one byte over", std::string(cap + 1, '7'), std::nullopt},
    };
    return cases;
}

} // namespace keycheck_tests
