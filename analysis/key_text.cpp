#include "analysis/key_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/errors.h"
#include "analysis/io.h"

namespace keycheck {

namespace {

// Unifying never shrinks a text, so once this many bytes come before any NUL
// the key text is too large, and nothing further needs reading.
constexpr std::size_t ReadLimit = KeyTextCapacity + 1;

// The first read of a file that reports no size, as /proc files do.
constexpr std::size_t FirstReadWithoutSize = std::size_t{4} << 10;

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

// Why the file of type mode fails to load as fileName, unless it is a
// regular file: only a regular file is opened, since opening a FIFO
// releases a writer that waits on it, and opening a device can act on it
// (a serial line raises DTR).
void RefuseUnlessRegular(const std::string& fileName, mode_t mode)
{
    if (!S_ISREG(mode)) throw EFOpenError(OpenFailure{fileName, OpenStep::NotRegular, 0, mode});
}

// Looks at the name without opening it: its status, when it names a
// regular file.
struct stat LookAt(const std::string& fileName)
{
    struct stat info = {};
    if (::stat(fileName.c_str(), &info) != 0) throw EFOpenError(OpenFailure{fileName, OpenStep::Look, errno});
    RefuseUnlessRegular(fileName, info.st_mode);
    return info;
}

// Opens a name already known to be a regular file. The first try does not
// block, so that a name swapped for a FIFO meanwhile cannot hang us (the
// descriptor's check then refuses it). It fails with EWOULDBLOCK only while
// a lease holder (a Samba oplock, an NFS delegation) is being asked to let
// go; the second try waits for that, as any plain open does, once the name
// is seen to be a regular file still. Only a swap in the moment between
// that look and the open could still make it wait on a FIFO.
int OpenForReading(const std::string& fileName)
{
    constexpr int Flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(fileName.c_str(), Flags | O_NONBLOCK);
    while (fd < 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
        LookAt(fileName);
        fd = ::open(fileName.c_str(), Flags);
    }
    if (fd < 0) throw EFOpenError(OpenFailure{fileName, OpenStep::Open, errno});
    return fd;
}

// Takes the shared lock that keeps a writer's exclusive one off while the
// key is read. False only when another holds a lock that conflicts. flock
// fails otherwise only where the file system keeps no locks (ENOLCK,
// EOPNOTSUPP or EINVAL, as on some NFS mounts); the file is then read
// without one.
bool LockForReading(int fd)
{
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EINTR) return errno != EWOULDBLOCK;
    }
    return true;
}

// Reads up to the first NUL, and no further than ReadLimit. With
// shortReadEnds, for a regular file, a read that fills less than the room
// asked for ends the text: such a read stops only at the file's end, so the
// read that would return nothing is not made. A file that grew fills its
// room and is read on; one that shrank comes up short sooner.
void ReadUpToNul(int fd, KeyBuffer& bytes, const std::string& fileName, bool shortReadEnds)
{
    std::size_t size = 0;
    std::size_t room = std::min(bytes.Capacity(), ReadLimit);
    while (true) {
        if (size == room) {
            room = std::min(2 * size, ReadLimit);
            bytes.Reserve(room);
        }
        const ssize_t got = ReadSome(fd, bytes.Data() + size, room - size);
        if (got < 0) throw EFOpenError(OpenFailure{fileName, OpenStep::Read, errno});
        if (got == 0) break;
        const auto count = static_cast<std::size_t>(got);
        const void* nul = std::memchr(bytes.Data() + size, '\0', count);
        if (nul != nullptr) {
            size = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.Data());
            break;
        }
        size += count;
        if (size > KeyTextCapacity) throw EInvalidOperation(KeyTextCapacity);
        if (shortReadEnds && size < room) break;
    }
    bytes.Resize(size);
}

} // namespace

std::size_t UnifiedSize(std::string_view text)
{
    // Each lone CR and each lone LF grows by one byte. Looking at each pair of
    // neighbours, a CR without an LF after it, or an LF without a CR before
    // it, is lone; only the first byte has no CR before it and only the last
    // none after it. Counting in blocks of small counters lets the compiler
    // count many bytes at a time; a block of whole 16-byte vectors leaves it
    // no byte-at-a-time tail to count in each.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    if (size == 0) return 0;
    std::size_t lone = std::size_t{bytes[0] == LF} + std::size_t{bytes[size - 1] == CR};
    constexpr std::size_t Block = 240;
    for (std::size_t i = 0; i + 1 < size;) {
        const std::size_t blockEnd = std::min(size - 1, i + Block);
        unsigned char count = 0;
        for (; i < blockEnd; ++i) count += static_cast<unsigned char>((bytes[i] == CR) != (bytes[i + 1] == LF));
        lone += count;
    }
    return size + lone;
}

KeyBuffer ReadFileText(int fd, std::size_t expectedSize, const std::string& fileName)
{
    // One byte more than expected, so that the read which finds the end has
    // room without the buffer growing.
    KeyBuffer text(expectedSize == 0 ? FirstReadWithoutSize : std::min(expectedSize + 1, ReadLimit));
    // Only a regular file reports a size; /proc files, which report none,
    // may come up short before their end and are read until a read
    // returns nothing.
    ReadUpToNul(fd, text, fileName, expectedSize != 0);
    // Unifying at most doubles a text, so only a text over half the
    // capacity needs counting.
    if (text.Size() > KeyTextCapacity / 2 && UnifiedSize(text.View()) > KeyTextCapacity) {
        throw EInvalidOperation(KeyTextCapacity);
    }
    return text;
}

KeyBuffer LoadFileText(const std::string& fileName, const std::function<void()>& beforeWaiting)
{
    // The descriptor is checked again, in case the name was swapped for
    // something else in between.
    if (LookAt(fileName).st_size == 0 && beforeWaiting) beforeWaiting();
    const FileDescriptor file(OpenForReading(fileName));
    struct stat info = {};
    if (::fstat(file.Get(), &info) != 0) throw EFOpenError(OpenFailure{fileName, OpenStep::Status, errno});
    RefuseUnlessRegular(fileName, info.st_mode);
    if (!LockForReading(file.Get())) throw EFOpenError(OpenFailure{fileName, OpenStep::Lock});
    return ReadFileText(file.Get(), static_cast<std::size_t>(info.st_size), fileName);
}

KeyBuffer LoadOpenFileText(int fd, const std::string& name)
{
    // No lock: a flock belongs to the open file, which the program that
    // opened it shares with us, so taking one would change that program's
    // own lock, and letting go would drop it.
    struct stat info = {};
    if (::fstat(fd, &info) != 0) throw EFOpenError(OpenFailure{name, OpenStep::Status, errno});
    const off_t offset = S_ISREG(info.st_mode) ? ::lseek(fd, 0, SEEK_CUR) : -1;
    const std::size_t expected =
        offset >= 0 && offset < info.st_size ? static_cast<std::size_t>(info.st_size - offset) : 0;
    return ReadFileText(fd, expected, name);
}

} // namespace keycheck
