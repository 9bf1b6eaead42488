// Reading and writing a descriptor through the interruptions a caller
// never wants to see: a signal (EINTR), and a descriptor that whoever made
// it left non-blocking (EAGAIN), which is waited on until it is ready.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace keycheck {

// As read(2) and write(2), but never failing with EINTR or EAGAIN.
ssize_t ReadSome(int fd, void* data, std::size_t size);
ssize_t WriteSome(int fd, const void* data, std::size_t size);

} // namespace keycheck
