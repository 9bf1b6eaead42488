// An owned block of heap memory for the text of one key file: a plain
// buffer, since a key is about a kilobyte and even a file at the capacity
// is read in well under a millisecond into it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

namespace keycheck {

class KeyBuffer {
public:
    KeyBuffer() = default;
    // Room for capacity bytes; the size starts at 0.
    // Throws std::bad_alloc when the memory cannot be had.
    explicit KeyBuffer(std::size_t capacity) { Reserve(capacity); }
    KeyBuffer(KeyBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {
    }
    KeyBuffer& operator=(KeyBuffer&& other) noexcept
    {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;
    ~KeyBuffer() { std::free(data_); }

    char* Data() { return data_; }
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    std::string_view View() const { return {data_, size_}; }

    // size must not exceed the capacity.
    void Resize(std::size_t size) { size_ = size; }
    // Grows the room to at least capacity bytes, keeping every byte of the
    // room held, since a reader may have filled it before setting the size.
    void Reserve(std::size_t capacity)
    {
        if (capacity <= capacity_) return;
        void* grown = data_ == nullptr ? std::malloc(capacity) : std::realloc(data_, capacity);
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = capacity;
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace keycheck
