#include "analysis/key_buffer.h"

#include <cstdlib>
#include <cstring>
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

// The last large block given back, kept for the next; one per thread, as a
// line store is used by one thread at a time. No key buffer may outlive
// its thread's kept block: none is a static object.
struct KeptBlock {
    char* data = nullptr;
    std::size_t length = 0;
    ~KeptBlock()
    {
        if (data != nullptr) ::munmap(data, length);
    }
};
thread_local KeptBlock kept;

} // namespace

KeyBuffer::KeyBuffer(std::size_t capacity)
{
    if (capacity == 0) return;
    if (capacity <= HeapLimit) {
        data_ = static_cast<char*>(std::malloc(capacity));
        if (data_ == nullptr) throw std::bad_alloc();
        capacity_ = capacity;
        return;
    }
    if (kept.data != nullptr) {
        data_ = std::exchange(kept.data, nullptr);
        capacity_ = std::exchange(kept.length, 0);
        mapped_ = true;
        try {
            Reserve(capacity);
        } catch (...) {
            Release();
            throw;
        }
        return;
    }
    const std::size_t length = WholePages(capacity);
    void* memory =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(memory);
    capacity_ = length;
    mapped_ = true;
}

KeyBuffer::KeyBuffer(KeyBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), mapped_(std::exchange(other.mapped_, false))
{
}

KeyBuffer& KeyBuffer::operator=(KeyBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

KeyBuffer::~KeyBuffer()
{
    Release();
}

void KeyBuffer::Release() noexcept
{
    if (data_ != nullptr && !mapped_) {
        std::free(data_);
    } else if (data_ != nullptr && kept.data == nullptr) {
        kept.data = data_;
        kept.length = capacity_;
    } else if (data_ != nullptr && kept.length < capacity_) {
        ::munmap(std::exchange(kept.data, data_), std::exchange(kept.length, capacity_));
    } else if (data_ != nullptr) {
        ::munmap(data_, capacity_);
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    mapped_ = false;
}

void KeyBuffer::Reserve(std::size_t capacity)
{
    if (capacity <= capacity_) return;
    if (data_ == nullptr || !mapped_) {
        // The whole room is kept, not only the size: a reader may have
        // filled it before setting the size.
        KeyBuffer grown(capacity);
        if (capacity_ > 0) std::memcpy(grown.data_, data_, capacity_);
        grown.size_ = size_;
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
    if (!mapped_) return;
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
