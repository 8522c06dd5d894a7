// Slot thumbnails ("PSTH", 128 x 96 opaque ARGB), the slot save that writes a state together with
// its thumbnail, and the texture residency file of a slot.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/vram.h"
#include "runtime/atomic_write.h"
#include "runtime/bounded_file.h"
#include "runtime/path_trust.h"
#include "runtime/pst_writer.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/hd_residency.h"
#include "state/savestates/savestate_slot_writer.h"
#include "state/savestates/savestate_slots.h"

namespace {

constexpr uint32_t kThumbPixels = SAVESTATE_THUMB_W * SAVESTATE_THUMB_H;
constexpr size_t kThumbBytes = 12 + 4 * kThumbPixels;
constexpr long kMaxResidencyBytes = 64L << 20;

}  // namespace

// The picture is read through the renderer: one that draws on the graphics card leaves the CPU copy
// of VRAM behind what it shows, so VRAM is fetched the way the state itself fetches it.
void savestate_render_thumb(uint32_t* pixels) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (info.disabled) {
        std::fill(pixels, pixels + kThumbPixels, 0xFF000000u);
        return;
    }
    std::vector<uint16_t> vram(GPU_VRAM_BYTES / 2);
    gr_vram_transfer_out(0, 0, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, vram.data());
    const uint32_t w = info.width != 0 ? info.width : 320;
    const uint32_t h = info.height != 0 ? info.height : 240;
    for (uint32_t r = 0; r < SAVESTATE_THUMB_H; ++r) {
        for (uint32_t c = 0; c < SAVESTATE_THUMB_W; ++c) {
            uint8_t red, green, blue;
            gpu_display_pixel_rgb_in(vram.data(), &info, c * w / SAVESTATE_THUMB_W, h * r / SAVESTATE_THUMB_H, &red,
                                     &green, &blue);
            pixels[r * SAVESTATE_THUMB_W + c] = 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
        }
    }
}

// Header, then the pixels.
std::string savestate_thumb_file_bytes(void) {
    std::vector<uint32_t> pixels(kThumbPixels);
    savestate_render_thumb(pixels.data());
    std::string bytes(kThumbBytes, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(bytes.data());
    pst_store_u32(out, SAVESTATE_THUMB_MAGIC);
    pst_store_u32(out + 4, SAVESTATE_THUMB_W);
    pst_store_u32(out + 8, SAVESTATE_THUMB_H);
    for (uint32_t i = 0; i < kThumbPixels; ++i) pst_store_u32(out + 12 + 4 * i, pixels[i]);
    return bytes;
}

namespace {

// Stages the thumbnail, writes the state and puts the thumbnail in place after it: the thumbnail is
// complete on disk before the state replaces the old one, so a full disk fails the save with both
// old files as they were.
template <typename WriteState>
int save_slot_files(int slot, const std::string& thumb_bytes, const char* thumb_path, WriteState write_state) {
    if (const int why = savestate_slot_folder_ready(); why != 0) {
        errno = why;
        return 0;
    }
    psx::AtomicWriteStage thumb;
    std::string error;
    if (!psx::atomic_write_stage(thumb_path, thumb_bytes, &thumb, &error)) {
        std::fprintf(stderr, "savestate: slot %d thumbnail not written: %s (%s)\n", slot, error.c_str(), thumb_path);
        return 0;
    }
    if (!write_state()) {
        psx::atomic_write_discard(&thumb);
        return 0;
    }
    if (!psx::atomic_write_commit(&thumb, &error)) {
        // The state is the new one now; an old picture beside it would show another moment.
        std::remove(thumb_path);
        std::fprintf(stderr, "savestate: slot %d thumbnail not written: %s (%s)\n", slot, error.c_str(), thumb_path);
    }
    return 1;
}

}  // namespace

int savestate_capture_thumb(int slot) {
    char path[SAVESTATE_PATH_BYTES];
    if (!slot_file_path(slot, savestate_disc_scope(), "thumb", path, sizeof path)) return 0;
    return psx::atomic_write_file(path, savestate_thumb_file_bytes()) ? 1 : 0;
}

int savestate_write_slot_files_raw(int slot, const std::string& thumb, const char* thumb_path, const uint8_t* raw,
                                   size_t raw_size, const char* path) {
    if (raw == nullptr || path == nullptr || thumb_path == nullptr) return 0;
    return save_slot_files(slot, thumb, thumb_path, [&] { return boot_state_save_from_raw(raw, raw_size, path) != 0; });
}

int savestate_read_thumb(int slot, uint32_t* pixels, int width, int height) {
    if (pixels == nullptr || width != SAVESTATE_THUMB_W || height != SAVESTATE_THUMB_H) return 0;
    savestate_slot_writes_wait();
    const int disc = savestate_slot_disc(slot);
    char path[SAVESTATE_PATH_BYTES];
    if (!slot_file_path(slot, disc != 0 ? disc : savestate_disc_scope(), "thumb", path, sizeof path)) return 0;
    FILE* file = bounded_file_open(path, UINT64_MAX, nullptr);
    if (file == nullptr) return 0;
    std::vector<uint8_t> bytes(kThumbBytes);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (n != kThumbBytes || pst_load_u32(bytes.data()) != SAVESTATE_THUMB_MAGIC ||
        pst_load_u32(bytes.data() + 4) != SAVESTATE_THUMB_W || pst_load_u32(bytes.data() + 8) != SAVESTATE_THUMB_H) {
        return 0;
    }
    for (uint32_t i = 0; i < kThumbPixels; ++i) pixels[i] = pst_load_u32(bytes.data() + 12 + 4 * i);
    return 1;
}

int savestate_write_hd_residency(int slot) {
    char path[SAVESTATE_PATH_BYTES];
    if (!slot_file_path(slot, savestate_disc_scope(), "hdres", path, sizeof path)) return 0;
    uint8_t* blob = nullptr;
    size_t size = 0;
    if (!state_hd_residency_save(&blob, &size) || blob == nullptr || size == 0) {
        std::free(blob);
        std::remove(path);
        return 1;
    }
    FILE* file = path_create_file(path, "wb");
    bool ok = file != nullptr && std::fwrite(blob, 1, size, file) == size;
    if (file != nullptr && std::fclose(file) != 0) ok = false;
    std::free(blob);
    if (!ok) std::remove(path);
    return ok ? 1 : 0;
}

int savestate_read_hd_residency(int slot) {
    char path[SAVESTATE_PATH_BYTES];
    if (!slot_file_path(slot, savestate_disc_scope(), "hdres", path, sizeof path)) return 0;
    FILE* file = bounded_file_open(path, UINT64_MAX, nullptr);
    if (file == nullptr) return 0;
    std::vector<uint8_t> bytes;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= 1 && size <= kMaxResidencyBytes && std::fseek(file, 0, SEEK_SET) == 0) {
            bytes.resize(size_t(size));
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
        }
    }
    std::fclose(file);
    if (bytes.empty()) return 0;
    if (state_hd_residency_load(bytes.data(), bytes.size())) return 1;
    std::fprintf(stderr,
                 "savestate: slot %d HD texture residency not restored (different pack or VRAM); replacements resume "
                 "on new uploads\n",
                 slot);
    return 0;
}
