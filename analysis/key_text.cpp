#include "analysis/key_text.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/errors.h"

namespace keycheck {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

// Large enough that a file at capacity takes a handful of reads.
constexpr std::size_t ReadChunk = std::size_t{64} << 10;

// Closes the descriptor on every path out of loading; the shared lock goes
// with it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

bool IsRegularFile(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Reads up to the first NUL, and no further than one chunk past the capacity:
// unifying never shrinks a text, so more raw bytes than the capacity can only
// make a key text that is too large.
std::string ReadUpToNul(int fd, const std::string& fileName)
{
    std::string bytes;
    while (true) {
        const std::size_t used = bytes.size();
        bytes.resize(used + ReadChunk);
        const ssize_t got = ::read(fd, bytes.data() + used, ReadChunk);
        if (got < 0) {
            bytes.resize(used);
            if (errno == EINTR) continue;
            throw EFOpenError(fileName);
        }
        const auto count = static_cast<std::size_t>(got);
        const void* nul = std::memchr(bytes.data() + used, '\0', count);
        if (nul != nullptr) {
            bytes.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
            return bytes;
        }
        bytes.resize(used + count);
        if (count == 0) return bytes;
        if (bytes.size() > KeyTextCapacity) throw EInvalidOperation();
    }
}

// Calls visit(line, broken) for each line of text in order; broken tells
// whether a break ended the line. CR LF, a lone CR and a lone LF each end one.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != CR && text[end] != LF) ++end;
        if (end == text.size()) {
            visit(text.substr(start), false);
            return;
        }
        visit(text.substr(start, end - start), true);
        start = end + 1;
        if (text[end] == CR && start < text.size() && text[start] == LF) ++start;
    }
}

} // namespace

std::string UnifyLineBreaks(std::string_view text)
{
    std::string unified;
    unified.reserve(text.size());
    ForEachLine(text, [&](std::string_view line, bool broken) {
        unified.append(line);
        if (broken) unified.append("\r\n");
    });
    return unified;
}

std::string MakeKeyText(std::string_view bytes)
{
    return UnifyLineBreaks(bytes.substr(0, bytes.find('\0')));
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::string_view line, bool) { lines.emplace_back(line); });
    return lines;
}

std::string LoadKeyText(const std::string& fileName)
{
    // Opened without blocking, since a FIFO would wait for a writer; only a
    // regular file is read, so that devices and pipes fail at once instead
    // of hanging or reading forever. Others may go on reading while the key
    // is read, but a writer holding an exclusive lock keeps the key from
    // being read half-written.
    const FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0 || !IsRegularFile(file.Get()) || ::flock(file.Get(), LOCK_SH | LOCK_NB) != 0) {
        throw EFOpenError(fileName);
    }
    std::string keyText = MakeKeyText(ReadUpToNul(file.Get(), fileName));
    if (keyText.size() > KeyTextCapacity) throw EInvalidOperation();
    return keyText;
}

} // namespace keycheck
