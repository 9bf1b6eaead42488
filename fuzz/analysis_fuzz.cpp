// Loading a file of arbitrary bytes and the whole analysis of it: the
// outcome is exactly one of an accepted key, a bad key or an error of the
// three kinds, every output line is "integer - integer" in plain decimal,
// and each list has the length its outcome gives it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/key_check.h"
#include "analysis/key_text.h"
#include "analysis/line_store.h"
#include "analysis/parse_int.h"
#include "tests/key_text_oracle.h"

namespace {

// Checks the form of every line as it is added.
class CheckedList final : public keycheck::LineSink {
public:
    void Add(std::string_view line) override
    {
        const auto separator = line.find(" - ");
        if (separator == std::string_view::npos) std::abort();
        for (const auto part : {line.substr(0, separator), line.substr(separator + 3)}) {
            const auto value = keycheck::TryStrToInt(part);
            if (!value || std::to_string(*value) != part) std::abort();
        }
        ++count;
    }
    int count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("key", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    const std::string name = "/proc/self/fd/" + std::to_string(fd);

    keycheck::StringList key;
    CheckedList values, positions, usage;
    int outcomes = 0;
    try {
        key.LoadFromFile(name);
        const std::int32_t badLine = keycheck::ReadKeyValues(key, values);
        if (values.count != keycheck::KeyLineCount) std::abort();
        if (badLine == keycheck::NoBadLine) {
            keycheck::ReplaySlots(positions, usage);
            if (positions.count != keycheck::KeyLineCount || usage.count != keycheck::SlotCount) std::abort();
        } else if (badLine < 0 || badLine >= keycheck::KeyLineCount) {
            std::abort();
        }
        ++outcomes;
    } catch (const keycheck::EConvertError&) {
        if (values.count >= keycheck::KeyLineCount) std::abort();
        ++outcomes;
    } catch (const keycheck::EInvalidOperation&) {
        if (size <= keycheck::KeyTextCapacity / 2) std::abort();
        ++outcomes;
    } catch (const keycheck::EFOpenError&) {
        std::abort(); // a file that exists and can be read always opens
    }
    // Reading gives the same text whatever size it expected the file
    // to have, as when a file grows or shrinks after it was looked at.
    if (size <= keycheck::KeyTextCapacity / 2 && ::lseek(fd, 0, SEEK_SET) == 0) {
        const std::size_t expectedSize = size == 0 ? 0 : data[0] % (size + 2);
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        if (keycheck::ReadFileText(fd, expectedSize, name).View() != keycheck_tests::UpToNul(bytes)) std::abort();
    }
    ::close(fd);
    if (outcomes != 1) std::abort();
    return 0;
}
