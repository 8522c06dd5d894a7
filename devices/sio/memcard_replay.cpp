// Memory cards: recorded cards swapped in for a replay, and the card manager's file summary.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "devices/sio/memcard_internal.h"

namespace {

MemcardSlot s_saved[2];

}  // namespace

extern "C" int memcard_replay_supported(void) {
    if (g_memcard_load_hook != nullptr) return 0;
    for (const MemcardSlot& slot : g_memcard_slots) {
        if (slot.tail != nullptr || slot.tail_length != 0 || slot.tail_error || slot.codec_error) return 0;
    }
    return 1;
}

extern "C" int memcard_replay_begin(const uint8_t* images, uint32_t presence) {
    if (images == nullptr || presence > 3 || !memcard_replay_supported()) return -1;
    if (!g_memcard_replay_installed) {
        memcard_flush_all();
        for (const MemcardSlot& slot : g_memcard_slots) {
            if (slot.path[0] != '\0' && slot.dirty) return -1;
        }
        std::memcpy(s_saved, g_memcard_slots, sizeof s_saved);
        g_memcard_replay_installed = 1;
    } else {
        for (MemcardSlot& slot : g_memcard_slots) memcard_drop_tail(&slot);
    }
    for (int slot = 0; slot < 2; ++slot) {
        memcard_clear_slot(&g_memcard_slots[slot]);
        std::memcpy(g_memcard_slots[slot].image, images + slot * MEMCARD_IMAGE_BYTES, MEMCARD_IMAGE_BYTES);
        g_memcard_slots[slot].present = (presence >> slot) & 1u;
    }
    return 0;
}

extern "C" void memcard_replay_end(void) {
    if (!g_memcard_replay_installed) return;
    for (MemcardSlot& slot : g_memcard_slots) memcard_drop_tail(&slot);
    std::memcpy(g_memcard_slots, s_saved, sizeof s_saved);
    std::memset(s_saved, 0, sizeof s_saved);
    g_memcard_replay_installed = 0;
}

extern "C" int memcard_summary_path(const char* path, MemcardSummary* out) {
    if (out == nullptr) return -1;
    std::memset(out, 0, sizeof *out);
    out->frame_count = 15;
    if (path == nullptr || path[0] == '\0') return 0;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 0;
    out->opened = 1;
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    const size_t got = std::fread(image.data(), 1, MEMCARD_IMAGE_BYTES, file);
    out->valid = (got == MEMCARD_IMAGE_BYTES && image[0] == 'M' && image[1] == 'C') ? 1 : 0;
    if (out->valid) {
        for (int frame = 1; frame <= 15; ++frame) {
            const bool used = (image[frame * MEMCARD_SECTOR_BYTES] & 0xF0) == 0x50;
            out->in_use[frame - 1] = used ? 1 : 0;
            out->used_frames += used ? 1 : 0;
        }
    }
    struct stat st;
    if (fstat(fileno(file), &st) == 0) {
        out->mtime = int64_t(st.st_mtime);
        out->size = int64_t(st.st_size);
    } else {
        out->size = int64_t(got);
    }
    std::fclose(file);
    return 0;
}
