// The floor under load_once: open, fstat, flock, one read of the file's size
// into a buffer whose pages are populated in one go, close, exit. With
// --look it also looks at every byte read once, for a NUL: the least that
// any loader does with the bytes, and on some machines (virtual ones, whose
// first touch of a page from the program costs more than the kernel's
// copy into it) a large part of a load.
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const bool look = argc == 3 && std::string_view(argv[1]) == "--look";
    if (argc != 2 && !look) {
        std::fputs("usage: read_once [--look] FILE\n", stderr);
        return 64;
    }
    const int fd = ::open(argv[argc - 1], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) return 2;
    // One byte more than the size, as a loader needs to see the end.
    const auto size = static_cast<std::size_t>(info.st_size) + 1;
    void* buffer = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (buffer == MAP_FAILED) return 2;
    const ssize_t got = ::read(fd, buffer, size);
    ::close(fd);
    // The answer decides the exit status, so the look cannot be left out.
    const bool nul = look && got > 0 && std::memchr(buffer, '\0', static_cast<std::size_t>(got)) != nullptr;
    ::munmap(buffer, size);
    return got == info.st_size && !nul ? 0 : 1;
}
