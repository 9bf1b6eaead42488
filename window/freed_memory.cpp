#include "window/freed_memory.h"

#include <malloc.h>

namespace {

// glibc maps each block of at least 128 KiB on its own and unmaps it when
// it is freed, but when such a block is freed it raises that size to the
// block's, up to 32 MiB, and lets twice as much freed memory stay at the
// top of the heap. Qt's buffers for laying out and painting a 1 MiB line,
// of 2 to 36 MiB and freed within the Load, then come from the heap and
// stay resident after it, while its box is open too. Set, the size stays:
// at 128 KiB as much went back, with more page faults in each Load; from
// 4 MiB on, most of it stayed.
constexpr int LargeBlock = 1 << 20;

} // namespace

void GiveLargeBlocksBack()
{
    mallopt(M_MMAP_THRESHOLD, LargeBlock);
}
