// Rewind: capture scheduling, the history beside the snapshot ring, the load with its rollback
// copy, and the browser's navigation and slide.
#include "state/rewind/rewind.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "gpu/display.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/hd_residency.h"
#include "state/savestates/mod_snapshot_hooks.h"
#include "state/netplay.h"
#include "state/rewind/rewind_config.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slots.h"
#include "state/rewind/snap_ring.h"

namespace {

constexpr uint32_t kThumbPixels = REWIND_THUMB_W * REWIND_THUMB_H;
constexpr uint64_t kFirstRepeatMs = 280;
constexpr uint64_t kRepeatMs = 70;
constexpr double kSlideMs = 180.0;
constexpr uint64_t kResidencyCap = 0x2000000;  // bytes of residency blobs held at most

// One history entry; its thumbnail buffer stays with the struct as entries shift, its residency
// blob (replacement-texture tracking at capture, may be null) moves with it.
struct Entry {
    uint32_t frame;
    uint32_t* thumb;
    uint8_t* residency;
    size_t residency_size;
};

struct Rewind {
    bool configured = false;
    uint32_t integrity = 0;
    uint32_t entry = 0;
    RbeSnapRing* ring = nullptr;
    Entry* entries = nullptr;
    uint32_t depth = 0;
    uint32_t count = 0;
    uint64_t residency_total = 0;
    uint32_t frame = 0;
    int64_t last_capture = -1;
    bool capture_scheduled = false;
    bool load_requested = false;
    uint32_t load_frame = 0;
    bool blocked = false;
    // Browser.
    bool open = false;
    int selected = 0;
    bool redraw = true;
    float slide = 0.0f;
    int slide_dir = 0;
    uint64_t slide_start = 0;
    bool prev_left = false, prev_right = false, prev_accept = false, prev_cancel = false;
    int repeat_dir = 0;
    uint64_t next_repeat = 0;
};

Rewind s;
RewindHostHooks s_hooks = {};
void (*s_resume)(uint32_t pc) = nullptr;

void osd(const char* text, int ms) {
    if (s_hooks.osd_push != nullptr) s_hooks.osd_push(text, ms);
}

bool allocated() { return s.configured && s.ring != nullptr && s.entries != nullptr; }

void free_residency(Entry* entry) {
    s.residency_total -= entry->residency_size;
    std::free(entry->residency);
    entry->residency = nullptr;
    entry->residency_size = 0;
}

void free_history() {
    rbe_snap_ring_destroy(s.ring);
    s.ring = nullptr;
    for (uint32_t i = 0; s.entries != nullptr && i < s.depth; ++i) {
        free_residency(&s.entries[i]);
        std::free(s.entries[i].thumb);
    }
    std::free(s.entries);
    s.entries = nullptr;
    s.depth = s.count = 0;
    s.configured = false;
}

void close_browser() {
    if (s.open) s.slide_dir = -1;
    s.open = false;
}

void select(int index) {
    const int clamped = s.count == 0 ? 0 : std::clamp(index, 0, int(s.count) - 1);
    if (clamped != s.selected) s.redraw = true;
    s.selected = clamped;
}

// Removes entry i, keeping the order; its thumbnail buffer moves to the free end.
void remove_entry(uint32_t i) {
    free_residency(&s.entries[i]);
    std::rotate(s.entries + i, s.entries + i + 1, s.entries + s.count);
    --s.count;
    s.redraw = true;
}

void drop_oldest() {
    rbe_snap_ring_drop_tick(s.ring, s.entries[0].frame);
    remove_entry(0);
    s.selected = std::max(0, s.selected - 1);
}

// A disabled display gives all-zero pixels; otherwise the slot thumbnail.
void render_thumb(uint32_t* pixels) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (info.disabled) {
        std::memset(pixels, 0, kThumbPixels * sizeof *pixels);
    } else {
        savestate_render_thumb(pixels);
    }
}

// Safe-point conditions shared with savestate requests: no mod callback, guest time running.
bool at_safe_point() {
    const PsxExceptionHooks* hooks = psx_exception_hooks();
    if (hooks->mod_function_entry_active != nullptr && hooks->mod_function_entry_active()) return false;
    return g_psx_guest_time_frozen == 0;
}

void capture(const CPUState* cpu, uint32_t hint) {
    if (s.open || s.blocked || psx_netplay_active() || !state_mod_snapshot_ready()) return;
    const uint32_t pc = savestate_resolve_resume_pc(cpu, hint);
    if (pc == 0 || !psx_irq_resume_context_snapshot_safe_at(pc)) return;
    CPUState copy = *cpu;
    copy.pc = pc;
    if (!psx_capture_ring_save(s.ring, s.frame, &copy, s.integrity, s.entry)) return;
    Entry* target = nullptr;
    for (uint32_t i = 0; i < s.count; ++i) {
        if (s.entries[i].frame == s.frame) target = &s.entries[i];
    }
    if (target == nullptr) {
        if (s.count == s.depth) drop_oldest();
        target = &s.entries[s.count++];
        target->frame = s.frame;
        s.selected = int(s.count) - 1;
    }
    render_thumb(target->thumb);
    free_residency(target);
    if (state_hd_residency_save(&target->residency, &target->residency_size) && target->residency != nullptr) {
        s.residency_total += target->residency_size;
    } else {
        std::free(target->residency);
        target->residency = nullptr;
        target->residency_size = 0;
    }
    while (s.residency_total > kResidencyCap && s.count > 0) drop_oldest();
    s.redraw = true;
    s.last_capture = s.frame;
    s.capture_scheduled = false;
}

void load(CPUState* cpu, uint32_t hint) {
    if (!psx_irq_resume_context_snapshot_safe_at(savestate_resolve_resume_pc(cpu, hint))) return;
    s.load_requested = false;
    close_browser();
    if (!psx_hle_scheduler_enabled()) {
        std::fputs("psxzorv: rewind load needs HLE scheduler\n", stderr);
        return;
    }
    size_t size = 0;
    const uint8_t* bytes = rbe_snap_ring_peek(s.ring, s.load_frame, &size);
    if (bytes == nullptr) return;
    uint8_t* rollback = nullptr;
    size_t rollback_size = 0;
    if (!boot_state_save_buffer_raw(cpu, s.integrity, s.entry, &rollback, &rollback_size)) return;
    uint8_t* residency_now = nullptr;
    size_t residency_now_size = 0;
    state_hd_residency_save(&residency_now, &residency_now_size);
    if (!boot_state_load_buffer_checked(bytes, size, s.integrity, s.entry, cpu, savestate_resume_pc_ok)) {
        boot_state_load_buffer_quiet(rollback, rollback_size, s.integrity, s.entry, cpu);
        if (residency_now != nullptr) state_hd_residency_load(residency_now, residency_now_size);
        std::free(residency_now);
        std::free(rollback);
        return;
    }
    std::free(residency_now);
    std::free(rollback);
    const uint32_t target = s.load_frame;
    rbe_snap_ring_drop_after(s.ring, target);
    for (uint32_t i = s.count; i-- > 0;) {
        if (s.entries[i].frame > target) remove_entry(i);
    }
    select(s.selected);
    s.frame = target;
    s.last_capture = target;
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    cdrom_accelerate_after_savestate();
    if (s_hooks.loaded != nullptr) s_hooks.loaded();
    for (uint32_t i = 0; i < s.count; ++i) {
        const Entry& e = s.entries[i];
        if (e.frame == target && e.residency != nullptr) state_hd_residency_load(e.residency, e.residency_size);
    }
    osd("Rewind loaded", 1200);
    if (s_resume != nullptr) {
        s_resume(cpu->pc);
    } else {
        psx_scheduler_resume_at(cpu->pc);
    }
}

}  // namespace

void psx_rewind_set_host_hooks(const RewindHostHooks* hooks) {
    s_hooks = hooks != nullptr ? *hooks : RewindHostHooks{};
}

void psx_rewind_configure(uint32_t integrity, uint32_t entry) {
    const RewindConfig& c = rewind_config();
    if (!c.wanted) return;
    free_history();
    s.integrity = integrity;
    s.entry = entry;
    s.ring = rbe_snap_ring_create(c.depth);
    s.entries = static_cast<Entry*>(std::calloc(c.depth, sizeof(Entry)));
    bool ok = s.ring != nullptr && s.entries != nullptr;
    s.depth = s.entries != nullptr ? c.depth : 0;
    for (uint32_t i = 0; ok && i < s.depth; ++i) {
        s.entries[i].thumb = static_cast<uint32_t*>(std::calloc(kThumbPixels, sizeof(uint32_t)));
        ok = s.entries[i].thumb != nullptr;
    }
    if (!ok) {
        free_history();
        std::fputs("psxzorv: rewind alloc failed — disabled\n", stderr);
        rewind_config_disable();
        return;
    }
    s.configured = true;
    s.count = 0;
    s.frame = 0;
    s.last_capture = -1;
    s.selected = 0;
    s.redraw = true;
    std::fprintf(stderr, "psxzorv: rewind on (interval=%u fmv=%u depth=%u ~%.1fs) — F8 / View / L3\n", c.interval,
                 c.fmv_interval, c.depth, double(c.depth) * c.interval / 60.0);
}

void psx_rewind_shutdown(void) {
    free_history();
    s.open = false;
    s.slide = 0.0f;
    s.slide_dir = 0;
    s.capture_scheduled = s.load_requested = false;
}

void psx_rewind_set_title_blocked(int blocked) {
    s.blocked = blocked != 0;
    if (!s.blocked) return;
    s.capture_scheduled = false;
    close_browser();
}

int psx_rewind_title_blocked(void) { return s.blocked ? 1 : 0; }
int psx_rewind_enabled(void) { return rewind_config().wanted && allocated() ? 1 : 0; }
int psx_rewind_is_open(void) { return s.open ? 1 : 0; }
uint32_t psx_rewind_snap_count(void) { return s.count; }
uint32_t psx_rewind_hd_residency_bytes(void) { return uint32_t(s.residency_total); }
float psx_rewind_slide(void) { return s.slide; }
int psx_rewind_needs_present(void) { return s.slide > 0.01f || s.slide_dir != 0 || s.open ? 1 : 0; }

void psx_rewind_note_frame(void) {
    const RewindConfig& c = rewind_config();
    if (!c.wanted || !allocated() || s.open || s.blocked || psx_netplay_active()) return;
    ++s.frame;
    const bool movie = gpu_display_is_depth24() || mdec_recently_active(8);
    const uint32_t interval = movie ? std::min(c.interval, c.fmv_interval) : c.interval;
    if (s.last_capture < 0 || int64_t(s.frame) - s.last_capture >= int64_t(interval)) s.capture_scheduled = true;
}

void psx_rewind_poll(CPUState* cpu, uint32_t hint) {
    if (cpu == nullptr || !allocated() || !at_safe_point()) return;
    if (s.load_requested) {
        load(cpu, hint);
    } else if (s.capture_scheduled) {
        capture(cpu, hint);
    }
}

void psx_rewind_present_tick(uint64_t now_ms) {
    if (s.slide_dir == 0) return;
    if (s.slide_start == 0) s.slide_start = std::max<uint64_t>(now_ms, 1);
    const double t = std::min(1.0, double(now_ms - std::min(now_ms, s.slide_start)) / kSlideMs);
    const double left = (1.0 - t) * (1.0 - t);
    s.slide = float(s.slide_dir > 0 ? 1.0 - left : left);
    if ((s.slide_dir > 0 && s.slide >= 0.999f) || (s.slide_dir < 0 && s.slide <= 0.001f)) {
        s.slide = s.slide_dir > 0 ? 1.0f : 0.0f;
        s.slide_dir = 0;
        s.slide_start = 0;
    }
}

int psx_rewind_toggle(void) {
    if (!psx_rewind_enabled()) {
        osd("Rewind is off — enable it in the launcher's Settings", 1800);
        return 0;
    }
    if (psx_netplay_active()) {
        osd("Rewind off during netplay", 1500);
        return 0;
    }
    if (s.open) {
        close_browser();
        s.slide_start = 0;
        return 1;
    }
    if (s.blocked) {
        osd("Rewind is off in this mode", 1500);
        return 0;
    }
    s.open = true;
    s.slide_dir = 1;
    s.slide_start = 0;
    s.prev_left = s.prev_right = s.prev_accept = s.prev_cancel = true;
    s.repeat_dir = 0;
    select(int(s.count) - 1);
    s.redraw = true;
    osd(s.count == 0 ? "Rewind (no snaps yet)" : "Rewind", 1200);
    return 1;
}

void psx_rewind_move(int delta) { select(s.selected + delta); }

void psx_rewind_accept(void) {
    if (s.count == 0) return;
    s.load_requested = true;
    s.load_frame = s.entries[s.selected].frame;
    close_browser();
    s.slide_start = 0;
}

void psx_rewind_cancel(void) {
    close_browser();
    s.slide_start = 0;
}

void psx_rewind_nav_held(int left, int right, int accept, int cancel, uint64_t now_ms) {
    if (!s.open) return;
    const bool l = left != 0, r = right != 0, a = accept != 0, c = cancel != 0;
    if (c && !s.prev_cancel) {
        psx_rewind_cancel();
    } else if (a && !s.prev_accept) {
        psx_rewind_accept();
    } else if ((l && !s.prev_left) || (r && !s.prev_right)) {
        s.repeat_dir = l && !s.prev_left ? -1 : 1;
        psx_rewind_move(s.repeat_dir);
        s.next_repeat = now_ms + kFirstRepeatMs;
    } else {
        const int held = l ? -1 : r ? 1 : 0;
        if (held == 0) {
            s.repeat_dir = 0;
        } else if (held == s.repeat_dir && now_ms >= s.next_repeat) {
            psx_rewind_move(held);
            s.next_repeat = now_ms + kRepeatMs;
        }
    }
    s.prev_left = l;
    s.prev_right = r;
    s.prev_accept = a;
    s.prev_cancel = c;
}

uint32_t psx_rewind_discard_history(void) {
    if (!allocated()) return 0;
    const uint32_t held = s.count;
    rbe_snap_ring_clear(s.ring);
    for (uint32_t i = 0; i < s.count; ++i) free_residency(&s.entries[i]);
    s.count = 0;
    s.selected = 0;
    s.load_requested = false;
    s.last_capture = -1;
    s.redraw = true;
    return held;
}

int psx_rewind_selected(void) { return s.selected; }

const uint32_t* psx_rewind_entry(int index, uint32_t* frame) {
    if (index < 0 || uint32_t(index) >= s.count) return nullptr;
    if (frame != nullptr) *frame = s.entries[index].frame;
    return s.entries[index].thumb;
}

int psx_rewind_take_redraw(void) {
    const bool r = s.redraw;
    s.redraw = false;
    return r ? 1 : 0;
}

void psx_rewind_reset_for_test(void) {
    free_history();
    s = Rewind{};
    s_hooks = {};
    s_resume = nullptr;
    rewind_config_reset();
}

void psx_rewind_set_resume_for_test(void (*resume)(uint32_t pc)) { s_resume = resume; }
