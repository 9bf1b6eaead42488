// The floor under load_once: open, fstat, flock, one read of the file's size
// into a buffer whose pages are populated in one go, close, exit.
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: read_once FILE\n", stderr);
        return 64;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) return 2;
    // One byte more than the size, as a loader needs to see the end.
    const auto size = static_cast<std::size_t>(info.st_size) + 1;
    void* buffer = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (buffer == MAP_FAILED) return 2;
    const ssize_t got = ::read(fd, buffer, size);
    ::close(fd);
    ::munmap(buffer, size);
    return got == info.st_size ? 0 : 1;
}
