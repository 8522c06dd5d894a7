// Memory-card image writer.
#include "launcher/setup/memcard_format.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kCardSize = 131072;
constexpr size_t kBlockSize = 8192;
constexpr size_t kFrameSize = 128;

std::vector<uint8_t> formatted_card() {
    std::vector<uint8_t> card(kCardSize, 0);
    uint8_t* frame = card.data();
    frame[0] = 'M';
    frame[1] = 'C';
    frame[127] = 'M' ^ 'C';
    for (size_t i = 1; i <= 15; ++i) {
        uint8_t* entry = card.data() + i * kFrameSize;
        entry[0] = 0xA0;  // free
        entry[8] = entry[9] = 0xFF;
        entry[127] = 0xA0;
    }
    for (size_t i = 16; i <= 35; ++i) {
        uint8_t* spare = card.data() + i * kFrameSize;
        std::memset(spare, 0xFF, 4);
        spare[8] = spare[9] = 0xFF;
    }
    std::memcpy(card.data() + 63 * kFrameSize, card.data(), kFrameSize);
    std::memset(card.data() + kBlockSize, 0xFF, kCardSize - kBlockSize);
    return card;
}

}  // namespace

extern "C" int zorvui_memcard_format_file(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    const std::vector<uint8_t> card = formatted_card();
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < card.size()) {
        const ssize_t wrote = write(fd, card.data() + done, card.size() - done);
        if (wrote <= 0) {
            if (wrote == 0) errno = ENOSPC;  // a write of nothing sets no reason
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    const bool ok = done == card.size() && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 || !ok) {
        const int reason = ok ? errno : error;
        unlink(path);
        errno = reason;  // the caller says why
        return -1;
    }
    return 0;
}
