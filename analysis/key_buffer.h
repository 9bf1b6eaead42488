// An owned block of memory for the text of one key file. A small one comes
// from the heap. A large one is mapped from the kernel with its pages
// populated in one go where the system can (MAP_POPULATE on Linux): in a
// fresh process a heap block faults its pages in one at a time as the file
// is read into them, which costs more than the read itself, as
// bench/load_once against bench/read_once shows. A fresh mapping costs as
// much in a program that loads key after key, as analysis_bench's
// BM_LoadShortLines shows, so the largest block given back is kept for the
// next large one that fits in it.
#pragma once

#include <cstddef>
#include <string_view>

namespace keycheck {

class KeyBuffer {
public:
    KeyBuffer() = default;
    // Room for capacity bytes; the size starts at 0.
    // Throws std::bad_alloc when the memory cannot be had.
    explicit KeyBuffer(std::size_t capacity);
    KeyBuffer(KeyBuffer&& other) noexcept;
    KeyBuffer& operator=(KeyBuffer&& other) noexcept;
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;
    ~KeyBuffer();

    char* Data() { return data_; }
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    std::string_view View() const { return {data_, size_}; }

    // size must not exceed the capacity.
    void Resize(std::size_t size) { size_ = size; }
    // Grows the room to at least capacity bytes, keeping every byte of the
    // room held, since a reader may have filled it before setting the size.
    void Reserve(std::size_t capacity);

private:
    void Release() noexcept;

    // Blocks up to this size come from the heap.
    static constexpr std::size_t HeapLimit = std::size_t{64} << 10;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // Mapped from the kernel rather than taken from the heap.
    bool mapped_ = false;
};

} // namespace keycheck
