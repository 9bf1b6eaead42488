#include "analysis/key_buffer.h"

#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace keycheck {

namespace {

std::size_t PageSize()
{
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t WholePages(std::size_t bytes)
{
    const std::size_t page = PageSize();
    return (bytes + page - 1) / page * page;
}

} // namespace

KeyBuffer::KeyBuffer(std::size_t capacity)
{
    if (capacity == 0) return;
    const std::size_t length = WholePages(capacity);
    void* memory =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(memory);
    capacity_ = length;
}

KeyBuffer::KeyBuffer(KeyBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

KeyBuffer& KeyBuffer::operator=(KeyBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

KeyBuffer::~KeyBuffer()
{
    Release();
}

void KeyBuffer::Release() noexcept
{
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

void KeyBuffer::Reserve(std::size_t capacity)
{
    if (capacity <= capacity_) return;
    if (data_ == nullptr) {
        KeyBuffer grown(capacity);
        *this = std::move(grown);
        return;
    }
    const std::size_t length = WholePages(capacity);
    // Moving the mapping keeps the pages held without copying them.
    void* memory = ::mremap(data_, capacity_, length, MREMAP_MAYMOVE);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(memory);
    // The new pages are populated too; where the kernel cannot, they fault
    // in as they are written, which costs time but nothing else.
    ::madvise(data_ + capacity_, length - capacity_, MADV_POPULATE_WRITE);
    capacity_ = length;
}

void KeyBuffer::ShrinkToFit()
{
    const std::size_t length = WholePages(size_);
    if (length >= capacity_) return;
    if (length == 0) {
        Release();
        return;
    }
    // Shrinking in place cannot fail in a way that loses the bytes held.
    if (::mremap(data_, capacity_, length, 0) != MAP_FAILED) capacity_ = length;
}

} // namespace keycheck
