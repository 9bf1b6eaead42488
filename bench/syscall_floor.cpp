// The floor under keycheck-cli --summary: for each name, the system calls
// that checking a key must make, and nothing else. The name is looked at
// (only a regular file is opened), opened without waiting, its size taken
// from the descriptor, the shared lock taken, the text read into room one
// byte larger than the size, so that a read that comes back short is the
// end, and closed; each record ("NAME: accepted") is gathered into writes
// of 64 KiB, as keycheck-cli gathers its own. No byte of a key is looked at.
//
// usage: syscall_floor NAME...
//        syscall_floor --files0-from=-   (names NUL-ended on standard input)
//
// Exit status 0 when every name was read whole, 2 otherwise.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t Block = std::size_t{1} << 16;

std::array<char, Block> output;
std::size_t outputSize = 0;

void Flush()
{
    std::size_t done = 0;
    while (done < outputSize) {
        const ssize_t written = ::write(STDOUT_FILENO, output.data() + done, outputSize - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    outputSize = 0;
}

void Record(std::string_view name)
{
    constexpr std::string_view Verdict = ": accepted\n";
    if (outputSize + name.size() + Verdict.size() > output.size()) Flush();
    if (name.size() + Verdict.size() > output.size()) return;
    std::memcpy(output.data() + outputSize, name.data(), name.size());
    std::memcpy(output.data() + outputSize + name.size(), Verdict.data(), Verdict.size());
    outputSize += name.size() + Verdict.size();
}

// True when the name is a regular file that was read whole.
bool Check(const char* name)
{
    static std::array<char, Block> text;
    struct stat info = {};
    if (::stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    std::size_t total = 0;
    while (whole) {
        const std::size_t room = std::min(static_cast<std::size_t>(info.st_size) + 1 - total, text.size());
        const ssize_t got = ::read(fd, text.data(), room);
        if (got < 0) whole = false;
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < room) break;
    }
    ::close(fd);
    whole = whole && total == static_cast<std::size_t>(info.st_size);
    if (whole) Record(name);
    return whole;
}

// Reads NUL-ended names from standard input in blocks, checking each.
bool CheckNamesFromInput()
{
    static std::array<char, Block + 1> names;
    bool all = true;
    std::size_t kept = 0;
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, names.data() + kept, Block - kept);
        if (got < 0) return false;
        const std::size_t size = kept + static_cast<std::size_t>(got);
        std::size_t start = 0;
        for (const char* nul;
             (nul = static_cast<const char*>(std::memchr(names.data() + start, '\0', size - start)));) {
            all = Check(names.data() + start) && all;
            start = static_cast<std::size_t>(nul - names.data()) + 1;
        }
        kept = size - start;
        std::memmove(names.data(), names.data() + start, kept);
        if (got == 0) break;
        if (kept == Block) return false;
    }
    if (kept > 0) {
        names[kept] = '\0';
        all = Check(names.data()) && all;
    }
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    bool all = true;
    if (argc == 2 && std::string_view(argv[1]) == "--files0-from=-") {
        all = CheckNamesFromInput();
    } else {
        for (int i = 1; i < argc; ++i) all = Check(argv[i]) && all;
    }
    Flush();
    return all ? 0 : 2;
}
