// Linked into a test build of keycheck-cli: with KEYCHECK_FAIL_ALLOCATION=N
// in the environment, the Nth allocation of the run fails, whether it comes
// from operator new or from malloc (the build wraps malloc), and the file
// named by KEYCHECK_FAILED_MARK is created then, so that a test driving N
// upwards knows when it has passed the last allocation.
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <unistd.h>

extern "C" void* __real_malloc(std::size_t size); // NOLINT(bugprone-reserved-identifier): the linker's name

namespace {

long Countdown()
{
    static long left = [] {
        const char* n = std::getenv("KEYCHECK_FAIL_ALLOCATION");
        return n == nullptr ? -1L : std::strtol(n, nullptr, 10);
    }();
    return left < 0 ? -1 : --left;
}

// Null when this allocation is the one to fail.
void* Allocate(std::size_t size)
{
    if (Countdown() == 0) {
        if (const char* mark = std::getenv("KEYCHECK_FAILED_MARK")) {
            const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        return nullptr;
    }
    return __real_malloc(size == 0 ? 1 : size);
}

} // namespace

extern "C" void* __wrap_malloc(std::size_t size) // NOLINT(bugprone-reserved-identifier): the linker's name
{
    return Allocate(size);
}

void* operator new(std::size_t size)
{
    if (void* memory = Allocate(size)) return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
