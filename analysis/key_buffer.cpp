#include "analysis/key_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace keycheck {

namespace {

// Where the system cannot populate a mapping in one go, its pages fault in
// as the file is read into them: slower, but the same bytes.
#ifdef MAP_POPULATE
constexpr int Populated = MAP_POPULATE;
#else
constexpr int Populated = 0;
#endif

std::size_t WholePages(std::size_t bytes)
{
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// The largest mapped block given back, kept for the next that fits in it;
// one per thread, as a line store is used by one thread at a time. No key
// buffer may outlive its thread's kept block: none is a static object.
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
    const std::size_t length = WholePages(capacity);
    if (kept.data != nullptr && kept.length >= length) {
        data_ = std::exchange(kept.data, nullptr);
        capacity_ = std::exchange(kept.length, 0);
    } else {
        void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | Populated, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<char*>(memory);
        capacity_ = length;
    }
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
    if (mapped_ && kept.length < capacity_) {
        if (kept.data != nullptr) ::munmap(kept.data, kept.length);
        kept.data = data_;
        kept.length = capacity_;
    } else if (mapped_) {
        ::munmap(data_, capacity_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    mapped_ = false;
}

void KeyBuffer::Reserve(std::size_t capacity)
{
    if (capacity <= capacity_) return;
    // Only a file whose size was not known grows, and it doubles each time,
    // so copying costs no more than reading did.
    KeyBuffer grown(capacity);
    if (capacity_ > 0) std::memcpy(grown.data_, data_, capacity_);
    grown.size_ = size_;
    *this = std::move(grown);
}

} // namespace keycheck
