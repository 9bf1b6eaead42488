// An owned block of memory for the text of one key file. A large one is
// taken straight from the kernel with its pages populated in one go: in a
// fresh process a zero-filled string faults its pages in one at a time,
// which on the development machine took longer than reading the file into
// them. A small one comes from the heap, which a long-running program
// reuses. The last large block given back is kept for the next large one,
// so that a program loading key after key does not populate afresh each time.
#pragma once

#include <cstddef>
#include <string_view>

namespace keycheck {

class KeyBuffer {
public:
    KeyBuffer() = default;
    // Room for capacity bytes, populated when it is a large block; the size
    // starts at 0.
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
    // Grows the room to at least capacity bytes, keeping the bytes held.
    void Reserve(std::size_t capacity);
    // Gives back whole pages beyond the size.
    void ShrinkToFit();

private:
    void Release() noexcept;

    // Blocks up to this size come from the heap.
    static constexpr std::size_t HeapLimit = std::size_t{64} << 10;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // Taken from the kernel rather than the heap.
    bool mapped_ = false;
};

} // namespace keycheck
