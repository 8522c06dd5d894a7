// Display ring: the displayed VRAM image of each of the last 64 frames, and the commands that read it.
// Frames share the VRAM rows they showed alike: only rows written since the last capture are
// read, compared, and only changed ones copied. The write generations tell those rows for the CPU
// copy under each renderer's own table, and for the OpenGL renderer's VRAM read back from the GPU:
// the renderers mark every write and read-back (the OpenGL one while its render thread is off).
// Elsewhere (the render thread's read-backs, tables of other makers) every row is read and compared.
#include "debug/commands/video/display_ring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/commands/video/captures.h"
#include "debug/server/command_handlers.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/png_writer.h"
#include "gpu/vram.h"
#include "gpu/vulkan/vk_services.h"
#include "runtime/env_switch.h"
#include "runtime/fresh_file.h"

namespace {

constexpr uint32_t kRowPixels = 1024;
constexpr uint32_t kRows = 512;
constexpr size_t kVramPixels = size_t(kRowPixels) * kRows;
constexpr uint32_t kDisplayShownEvent = 8;

// One VRAM row as some frame showed it, shared by every entry whose frame showed the same row.
struct RingRow {
    uint32_t refs;
    uint16_t pixels[kRowPixels];
};

// The rows of one capture, shared by every entry whose frame showed the same VRAM.
struct RowSet {
    uint32_t refs;
    RingRow* rows[kRows];
};

struct DisplayRingEntry {
    int32_t frame;
    bool valid;
    GpuDisplayInfo display;
    RowSet* set;
};

enum class RingSwitch { kUndecided, kAutomatic, kOff, kOn };

// Where a capture read VRAM from, and whether the write generations tell its rows written since.
enum class RingSource { kUntracked, kCpuCopy, kRenderer };

DisplayRingEntry s_entries[kDisplayRingSlots] = {};
// The latest capture: a row equal to its counterpart here is shared, not copied. While it was taken
// from a tracked source, `s_latest_generation` is the VRAM write generation it saw, and a capture
// from the same source shares the rows not written since without reading or comparing them.
RowSet* s_latest = nullptr;
RingSource s_latest_source = RingSource::kUntracked;
uint64_t s_latest_generation = 0;
bool s_started = false;
uint16_t* s_staging = nullptr;  // the renderer's VRAM read back for a capture
uint16_t* s_view = nullptr;     // one entry's VRAM put together for a command
uint32_t s_stored_rows = 0;
RingSwitch s_switch = RingSwitch::kUndecided;

void release(RingRow* row) {
    if (--row->refs == 0) {
        std::free(row);
        --s_stored_rows;
    }
}

void release(RowSet*& set) {
    if (set != nullptr && --set->refs == 0) {
        for (RingRow* row : set->rows) {
            if (row != nullptr) release(row);
        }
        std::free(set);
    }
    set = nullptr;
}

template <typename T>
T* share(T* shared) {
    ++shared->refs;
    return shared;
}

// Whether a capture from `source` may skip the rows not written since the latest capture.
bool by_generation(RingSource source) {
    return source != RingSource::kUntracked && source == s_latest_source && s_latest != nullptr;
}

bool written_since_latest(uint32_t row) { return gpu_vram_row_generation(row) > s_latest_generation; }

// The rows of `vram` as a set, sharing the latest capture's rows that are unchanged; with
// `by_generation` the rows not written since it are shared unread. Null when memory runs out.
RowSet* store_rows(const uint16_t* vram, bool by_generation) {
    if (by_generation && gpu_vram_generation() == s_latest_generation) return share(s_latest);
    auto* set = static_cast<RowSet*>(std::calloc(1, sizeof(RowSet)));
    if (set == nullptr) return nullptr;
    set->refs = 1;
    for (uint32_t y = 0; y < kRows; ++y) {
        const uint16_t* source = vram + size_t(y) * kRowPixels;
        RingRow* latest = s_latest != nullptr ? s_latest->rows[y] : nullptr;
        if (latest != nullptr && ((by_generation && !written_since_latest(y)) ||
                                  std::memcmp(latest->pixels, source, sizeof latest->pixels) == 0)) {
            set->rows[y] = share(latest);
            continue;
        }
        auto* row = static_cast<RingRow*>(std::malloc(sizeof(RingRow)));
        if (row == nullptr) {
            release(set);
            return nullptr;
        }
        row->refs = 1;
        std::memcpy(row->pixels, source, sizeof row->pixels);
        ++s_stored_rows;
        set->rows[y] = row;
    }
    return set;
}

// The entry's VRAM as one 1024 x 512 array (valid until the next call); null without memory.
const uint16_t* entry_vram(const DisplayRingEntry& entry) {
    if (s_view == nullptr) s_view = static_cast<uint16_t*>(std::malloc(kVramPixels * sizeof(uint16_t)));
    if (s_view == nullptr) return nullptr;
    for (uint32_t y = 0; y < kRows; ++y) {
        std::memcpy(s_view + size_t(y) * kRowPixels, entry.set->rows[y]->pixels, sizeof entry.set->rows[y]->pixels);
    }
    return s_view;
}

// The renderer's VRAM read back into the staging rows: with `by_generation` only the rows written
// since the latest capture, else all. False when a read failed.
bool read_renderer_rows(bool by_generation) {
    if (!by_generation || gpu_vram_generation() == s_latest_generation) {
        return by_generation || gl_renderer_fbo_peek_deferred(0, 0, kRowPixels, kRows, s_staging) != 0;
    }
    for (uint32_t y = 0; y < kRows;) {
        if (!written_since_latest(y)) {
            ++y;
            continue;
        }
        uint32_t end = y + 1;
        while (end < kRows && written_since_latest(end)) ++end;
        uint16_t* rows = s_staging + size_t(y) * kRowPixels;
        if (gl_renderer_fbo_peek_deferred(0, int(y), kRowPixels, int(end - y), rows) == 0) return false;
        y = end;
    }
    return true;
}

RingSwitch decide_switch() {
    const char* env = env_switch_text("PSX_DISPLAY_RING");
    if (env == nullptr || env[0] == '\0') return RingSwitch::kAutomatic;
    return env[0] == '0' ? RingSwitch::kOff : RingSwitch::kOn;
}

// The entry holding `frame`, or null after answering the error.
const DisplayRingEntry* requested_entry(int32_t id, const char* line, DebugOutputFolder folder, std::string* path) {
    gl_renderer_render_thread_sync("display_ring");
    const int64_t frame = json_get_int(line, "frame", -1);
    if (frame < 0) return send_error(id, "missing frame"), nullptr;
    char name[512];
    if (json_get_str(line, "path", name, sizeof name) == nullptr) return send_error(id, "missing path"), nullptr;
    if (!s_started) return send_error(id, "display ring not started"), nullptr;
    const DisplayRingEntry& entry = s_entries[uint64_t(frame) % kDisplayRingSlots];
    if (!entry.valid || entry.frame != int32_t(frame)) return send_error(id, "frame not in display ring"), nullptr;
    const char* error = nullptr;
    if (!debug_output_path(folder, name, name, path, &error)) {
        return send_error(id, error), nullptr;
    }
    return &entry;
}

}  // namespace

void debug_display_ring_capture(uint64_t frame) {
    if (s_switch == RingSwitch::kUndecided) s_switch = decide_switch();
    const bool on = s_switch == RingSwitch::kOn ||
                    (s_switch == RingSwitch::kAutomatic && gl_renderer_render_thread_active() == 0);
    if (!on || debug_capture_mark_frozen()) return;
    s_started = true;
    DisplayRingEntry& entry = s_entries[frame % kDisplayRingSlots];
    entry.frame = int32_t(frame);
    entry.valid = false;
    release(entry.set);
    GpuDisplayInfo display{};
    gpu_get_display_info(&display);
    if (display.disabled != 0 || display.width == 0 || display.height == 0) return;
    gpu_timeline_note(kDisplayShownEvent, (display.x & 0xFFFF) | (display.y << 16), 0);
    entry.display = display;
    if (gpu_vram_generation_tracking() == 0) gpu_vram_generation_set_tracking(1);
    const uint16_t* vram = gpu_get_vram_ptr();
    const bool render_thread = gl_renderer_render_thread_active() != 0;
    const bool marked =
        gr_backend() == GR_BACKEND_SOFTWARE ||
        (gr_backend() == GR_BACKEND_OPENGL && gr_active_table() == &GL_BACKEND && !render_thread) ||
        (gr_backend() == GR_BACKEND_VULKAN && gr_active_table() == vk_backend_get());
    RingSource source = marked ? RingSource::kCpuCopy : RingSource::kUntracked;
    if (display.depth24 == 0) {
        if (s_staging == nullptr) s_staging = static_cast<uint16_t*>(std::malloc(kVramPixels * sizeof(uint16_t)));
        if (s_staging != nullptr && !render_thread && gl_renderer_vram_settle() != 0) {
            // The settle has marked the rows of all pending work; a read marks only the rows it reads.
            if (read_renderer_rows(by_generation(RingSource::kRenderer))) {
                vram = s_staging;
                source = RingSource::kRenderer;
            }
        } else if (s_staging != nullptr && gl_renderer_fbo_peek_deferred(0, 0, 1024, 512, s_staging) != 0) {
            vram = s_staging;
            source = RingSource::kUntracked;
        }
    }
    // Read after the reads: a later mark then counts as after this capture.
    const uint64_t generation = gpu_vram_generation();
    RowSet* set = store_rows(vram, by_generation(source));
    if (set == nullptr) return;
    entry.set = set;
    entry.valid = true;
    release(s_latest);
    s_latest = share(set);
    s_latest_source = source;
    s_latest_generation = generation;
}

uint32_t debug_display_ring_stored_rows(void) { return s_stored_rows; }

void debug_display_ring_reset(void) {
    for (DisplayRingEntry& entry : s_entries) {
        entry.frame = 0;
        entry.valid = false;
        release(entry.set);
    }
    release(s_latest);
    s_latest_source = RingSource::kUntracked;
    gpu_vram_generation_set_tracking(0);
    s_switch = RingSwitch::kUndecided;
}

void handle_display_ring_get(int32_t id, const char* line) {
    std::string path;
    const DisplayRingEntry* entry = requested_entry(id, line, DebugOutputFolder::kScreenshots, &path);
    if (entry == nullptr) return;
    const uint32_t width = entry->display.width > 640 ? 640 : entry->display.width;
    const uint32_t height = entry->display.height > 512 ? 512 : entry->display.height;
    const uint16_t* vram = entry_vram(*entry);
    auto* rgb = static_cast<uint8_t*>(std::malloc(size_t(width) * height * 3));
    if (vram == nullptr || rgb == nullptr) {
        std::free(rgb);
        return send_error(id, "alloc failed");
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = rgb + (size_t(y) * width + x) * 3;
            gpu_display_pixel_rgb_in(vram, &entry->display, x, y, &px[0], &px[1], &px[2]);
        }
    }
    const char* error = nullptr;
    const int written = png_write_rgb_file(path.c_str(), rgb, int(width), int(height), &error);
    std::free(rgb);
    if (written == 0) return send_error(id, error);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"width\":%u,\"height\":%u,\"depth24\":%d}", id,
        entry->frame, path.c_str(), width, height, entry->display.depth24 != 0 ? 1 : 0);
}

// The entry's VRAM copy as raw 16-bit words in host byte order, into the diagnostics folder.
void handle_display_ring_aux(int32_t id, const char* line) {
    std::string path;
    const DisplayRingEntry* entry = requested_entry(id, line, DebugOutputFolder::kDiagnostics, &path);
    if (entry == nullptr) return;
    const uint16_t* vram = entry_vram(*entry);
    if (vram == nullptr) return send_error(id, "alloc failed");
    std::string temporary;
    FILE* file = fresh_file_open(path.c_str(), &temporary);
    if (file == nullptr) return send_error(id, "cannot open file");
    const size_t words = std::fwrite(vram, sizeof(uint16_t), kVramPixels, file);
    if (fresh_file_commit(file, temporary, path.c_str()) == 0) return send_error(id, "cannot open file");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"vram_words\":%u}", id,
                          entry->frame, path.c_str(), unsigned(words));
}

int debug_display_ring_span(uint32_t* oldest, uint32_t* newest) {
    int valid = 0;
    *oldest = 0;
    *newest = 0;
    for (const DisplayRingEntry& entry : s_entries) {
        if (!entry.valid) continue;
        const uint32_t frame = uint32_t(entry.frame);
        if (valid == 0 || frame < *oldest) *oldest = frame;
        if (valid == 0 || frame > *newest) *newest = frame;
        ++valid;
    }
    return valid;
}

void handle_display_ring_stats(int32_t id, const char*) {
    gl_renderer_render_thread_sync("display_ring");
    uint32_t oldest = 0, newest = 0;
    const int valid = debug_display_ring_span(&oldest, &newest);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"capacity\":%d,\"valid\":%d,\"oldest_frame\":%u,\"newest_frame\":%u}", id,
        int(kDisplayRingSlots), valid, oldest, newest);
}
