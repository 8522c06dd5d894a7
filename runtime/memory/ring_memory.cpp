// Ring wipes that release whole pages instead of writing zeroes over them.
#include "runtime/memory/ring_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

// Below this a plain clear is cheaper than the system call and the later page faults.
constexpr size_t kReleaseMin = 256 * 1024;

}  // namespace

extern "C" void ring_memory_wipe(void* ring, size_t bytes) {
    if (ring == nullptr || bytes == 0) return;
    uint8_t* const begin = static_cast<uint8_t*>(ring);
    if (bytes < kReleaseMin) {
        std::memset(begin, 0, bytes);
        return;
    }
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = (uintptr_t(begin) + bytes) & ~(page - 1);
    // Private anonymous pages read as zero after MADV_DONTNEED; the partial pages at both ends
    // share their page with other data and are cleared by hand.
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
        std::memset(begin, 0, bytes);
        return;
    }
    std::memset(begin, 0, first - uintptr_t(begin));
    std::memset(reinterpret_cast<void*>(last), 0, uintptr_t(begin) + bytes - last);
}
