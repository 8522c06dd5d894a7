// Savestate request machine: request rules, the poll's state machine and the status record.
#include "state/savestates/savestate_requests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/mod_snapshot_hooks.h"
#include "state/netplay.h"
#include "state/rewind/rewind.h"
#include "state/savestates/savestate_slot_writer.h"
#include "state/savestates/savestate_slots.h"

int g_psx_savestate_pending = 0;

namespace {

constexpr uint64_t kDeferLimitMs = 2000;
constexpr size_t kMaxBlob = 64u * 1024 * 1024;

struct Requests {
    int save_slot = -1;
    int load_slot = -1;
    int deferred_slot = -1;
    uint64_t deferred_since_ms = 0;
    uint32_t polls = 0;
    const char* wait = "boundary";
    int last_operation = 0;
    int last_slot = -1;
    uint32_t generation = 0;
    int last_result = 0;
    int save_failed = 0;
    int save_error = 0;  // errno of the last failed slot write
    int load_failed = 0;
    int load_completed = 0;
    uint32_t last_save_pc = 0;
    uint8_t* blob = nullptr;
    size_t blob_size = 0;
    bool quiet = false;
    bool anchor_requested = false;
    bool anchor_reload = false;
    int anchor_result = 0;
    uint8_t* anchor = nullptr;
    size_t anchor_size = 0;
    SavestateCheckpointFn checkpoint = nullptr;
    bool checkpoint_logged = false;
    bool blocked = false;
};

Requests s;
SavestateFrontendHooks s_hooks = {};
void (*s_resume)(uint32_t pc) = nullptr;

void notify(int is_load, int slot, int ok) {
    if (s_hooks.notify != nullptr) s_hooks.notify(is_load, slot, ok);
}

void refuse(int is_load, int slot, const char* text) {
    if (s_hooks.refused != nullptr) s_hooks.refused(is_load, slot, text);
}

bool anchor_busy() { return s.anchor_requested || s.anchor_reload; }

void free_blob() {
    std::free(s.blob);
    s.blob = nullptr;
    s.blob_size = 0;
}

void free_anchor() {
    std::free(s.anchor);
    s.anchor = nullptr;
    s.anchor_size = 0;
}

bool netplay_gate() {
    if (!psx_netplay_active()) return false;
    std::fputs("savestate: during netplay use host Shift+F / F (synced path)\n", stderr);
    return true;
}

// The gates shared by every request (content scope, blocking, store configured); false refuses.
bool gates_pass(int is_load, int slot, const char* not_configured) {
    const char* text = nullptr;
    if (!savestate_content_scope_valid()) {
        text = "Save states require a verified content plan";
    } else if (s.blocked) {
        text = "Save states are unavailable in this game mode";
    }
    if (text != nullptr) {
        std::fprintf(stderr, "savestate: %s\n", text);
        refuse(is_load, slot, text);
        return false;
    }
    if (!savestate_is_configured()) {
        std::fprintf(stderr, "%s\n", not_configured);
        refuse(is_load, slot, "Save states are not available yet");
        return false;
    }
    return true;
}

int request_save(int slot) {
    if (anchor_busy()) return 0;
    if (!gates_pass(0, slot, "savestate: not configured")) return 0;
    if (slot < 0 || slot > SAVESTATE_QUICK_SLOT) return 0;
    s.save_failed = 0;
    s.save_error = 0;
    s.last_slot = slot;
    s.deferred_slot = -1;
    s.polls = 0;
    s.wait = "boundary";
    g_psx_savestate_pending = 1;
    s.last_operation = 0;
    s.save_slot = slot;
    return 1;
}

int request_load(int slot) {
    if (anchor_busy()) return 0;
    if (!gates_pass(1, slot, "savestate: not configured")) return 0;
    if (slot < 0 || slot > SAVESTATE_QUICK_SLOT) return 0;
    if (!psx_hle_scheduler_enabled()) {
        std::fputs("savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load states.\n",
                   stderr);
        refuse(1, slot, "Cannot load: this run uses the legacy thread scheduler");
        return 0;
    }
    s.load_failed = 0;
    s.load_completed = 0;
    s.load_slot = slot;
    s.polls = 0;
    s.wait = "boundary";
    g_psx_savestate_pending = 1;
    s.last_operation = 1;
    s.last_slot = slot;
    return 1;
}

int stage_blob(const uint8_t* bytes, size_t size, bool quiet) {
    if (anchor_busy()) return 0;
    if (!gates_pass(1, -1, "savestate: load_blob — not configured")) return 0;
    if (bytes == nullptr || size < 1 || size > kMaxBlob) return 0;
    if (!psx_hle_scheduler_enabled()) {
        std::fputs("savestate: load_blob requires the HLE scheduler\n", stderr);
        return 0;
    }
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size));
    if (copy == nullptr) {
        std::fprintf(stderr, "savestate: load_blob malloc(%zu) failed\n", size);
        return 0;
    }
    std::memcpy(copy, bytes, size);
    free_blob();
    s.blob = copy;
    s.blob_size = size;
    s.quiet = quiet;
    s.load_failed = 0;
    s.load_completed = 0;
    s.load_slot = 0;
    g_psx_savestate_pending = 1;
    return 1;
}

bool bad_resume_pc(uint32_t pc) {
    return pc == 0 || (pc & 3) != 0 || pc == 0xBFC00180u || (pc & ~0x83u) == 0x80000000u || !psx_is_dispatchable(pc);
}

// The resolved PC can be used when it came from the hint or agrees with the CPU's PC, and resuming
// there is safe for the recorded interrupt context.
bool usable_pc(const CPUState* cpu, uint32_t hint, uint32_t pc) {
    const bool anchored = hint != 0 || (cpu->pc != 0 && (cpu->pc & 0x1FFFFFFFu) == (pc & 0x1FFFFFFFu));
    return anchored && psx_irq_resume_context_snapshot_safe_at(pc) && savestate_resume_pc_ok(pc);
}

void finish(int ok) {
    g_psx_savestate_pending = (s.save_slot >= 0 || s.load_slot >= 0) ? 1 : 0;
    ++s.generation;
    s.last_result = ok;
}

void log_candidates(const char* prefix, int slot, const CPUState* cpu, uint32_t hint) {
    std::fprintf(stderr,
                 "%s slot %d — no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X last=0x%08X sticky=0x%08X "
                 "ra=0x%08X safe=%d site=%d)\n",
                 prefix, slot, hint, cpu->pc, psx_compiled_irq_resume_pc(), psx_last_irq_check_pc(), 0u, cpu->r[31],
                 psx_irq_resume_context_snapshot_safe(), int(psx_irq_resume_context_snapshot_site()));
}

void poll_checkpoint(CPUState* cpu, uint32_t hint) {
    const uint32_t pc = savestate_resolve_resume_pc(cpu, hint);
    if (!usable_pc(cpu, hint, pc)) {
        if (!s.checkpoint_logged) {
            std::fprintf(stderr, "savestate: checkpoint deferred: no safe resume PC (hint=0x%08X cpu=0x%08X)\n", hint,
                         cpu->pc);
            s.checkpoint_logged = true;
        }
        return;
    }
    const SavestateCheckpointFn callback = s.checkpoint;
    s.checkpoint = nullptr;
    g_psx_savestate_pending = (s.save_slot >= 0 || s.load_slot >= 0) ? 1 : 0;
    CPUState copy = *cpu;
    copy.pc = pc;
    uint32_t integrity = 0, entry = 0;
    savestate_get_integrity(&integrity, &entry);
    callback(&copy, integrity, entry);
}

void report_slot_writes_at_exit();

// Returns true while the save is still deferred (the poll stops there).
bool poll_save(CPUState* cpu, uint32_t hint) {
    const int slot = s.save_slot;
    const uint32_t pc = savestate_resolve_resume_pc(cpu, hint);
    uint32_t integrity = 0, entry = 0;
    savestate_get_integrity(&integrity, &entry);
    if (!usable_pc(cpu, hint, pc)) {
        if (s.deferred_slot != slot) {
            s.deferred_slot = slot;
            s.deferred_since_ms = psx_host_mono_ms();
            log_candidates("savestate: deferring", slot, cpu, hint);
        }
        if (psx_host_mono_ms() - s.deferred_since_ms < kDeferLimitMs) return true;
        s.save_slot = s.deferred_slot = -1;
        s.last_save_pc = 0;
        s.save_failed = 1;
        finish(0);
        log_candidates("savestate: SAVE FAILED", slot, cpu, hint);
        if (s.anchor_requested) {
            s.anchor_requested = false;
            s.anchor_result = -1;
        } else {
            notify(0, slot, 0);
        }
        return false;
    }
    s.save_slot = s.deferred_slot = -1;
    g_psx_savestate_pending = s.load_slot >= 0 ? 1 : 0;
    CPUState copy = *cpu;
    copy.pc = pc;
    if (s.anchor_requested) {
        s.anchor_requested = false;
        uint8_t* bytes = nullptr;
        size_t size = 0;
        const bool ok = boot_state_save_buffer(&copy, integrity, entry, &bytes, &size) &&
                        savestate_request_load_blob_quiet(bytes, size);
        if (ok) {
            free_anchor();
            s.anchor = bytes;
            s.anchor_size = size;
            s.anchor_reload = true;
        } else {
            std::free(bytes);
            s.anchor_result = -1;
            s.save_failed = 1;
        }
        finish(ok ? 1 : 0);
        return false;
    }
    if (hint == 0) std::fprintf(stderr, "savestate: slot %d resume_pc was 0 — using fallback pc=0x%08X\n", slot, pc);
    // Only the raw copy is taken here; the writer thread compresses and writes it, and a later poll
    // (every serviced interrupt polls) reports the result.
    char path[SAVESTATE_PATH_BYTES];
    char thumb_path[SAVESTATE_PATH_BYTES];
    const bool named = savestate_slot_path(slot, path, sizeof path) != 0;
    uint8_t* raw = nullptr;
    size_t capacity = 0;
    size_t size = 0;
    savestate_slot_write_take_buffer(&raw, &capacity);
    if (named && slot_file_path(slot, savestate_disc_scope(), "thumb", thumb_path, sizeof thumb_path) &&
        boot_state_capture_raw(&copy, integrity, entry, &raw, &capacity, &size)) {
        savestate_slot_write_queue(slot, pc, raw, size, capacity, path, thumb_path);
        // Registered after the writer's own exit handler (its first queued write registers it),
        // so at exit this one runs first, while the writer still runs.
        static const bool reported_at_exit = std::atexit(report_slot_writes_at_exit) == 0;
        (void)reported_at_exit;
        return false;
    }
    std::free(raw);
    s.last_save_pc = 0;
    s.save_failed = 1;
    finish(0);
    if (named) std::fprintf(stderr, "savestate: SAVE FAILED slot %d @ pc=0x%08X -> %s\n", slot, pc, path);
    notify(0, slot, 0);
    return false;
}

// Reports the slot writes that finished since the last poll.
void report_slot_writes() {
    SavestateSlotWriteDone done;
    while (savestate_slot_write_take_done(&done)) {
        if (done.ok) {
            s.last_save_pc = done.pc;
            s.save_failed = 0;
            savestate_write_hd_residency(done.slot);
        } else {
            s.last_save_pc = 0;
            s.save_failed = 1;
        }
        s.save_error = done.ok ? 0 : done.error;
        finish(done.ok);
        std::fprintf(stderr, "savestate: %s slot %d @ pc=0x%08X -> %s\n", done.ok ? "SAVED" : "SAVE FAILED", done.slot,
                     done.pc, done.path);
        notify(0, done.slot, done.ok);
    }
}

// At exit the slot writes still under way finish and are reported like a poll reports them, so a
// save that completes after the guest's last poll still gets its line. The front end's notice is
// left out: nothing shows it any more.
void report_slot_writes_at_exit() {
    s_hooks.notify = nullptr;
    savestate_slot_writes_wait();
    report_slot_writes();
}

// Loads the staged blob or the slot file; false on any refusal (the caller rolls back).
bool load_into(CPUState* cpu, int slot, bool blob, bool* mounted_other, int* disc) {
    uint32_t integrity = 0, entry = 0;
    savestate_get_integrity(&integrity, &entry);
    uint32_t pc = 0;
    if (blob) {
        const bool ok = boot_state_peek_cpu_pc_buffer(s.blob, s.blob_size, &pc) && savestate_resume_pc_ok(pc) &&
                        boot_state_load_buffer_checked(s.blob, s.blob_size, integrity, entry, cpu, savestate_resume_pc_ok);
        if (!ok) std::fprintf(stderr, "savestate: LOAD FAILED blob (%zu bytes, entry=%08X)\n", s.blob_size, entry);
        free_blob();
        return ok;
    }
    savestate_slot_writes_wait();
    *disc = savestate_slot_disc(slot);
    if (*disc == 0) *disc = savestate_disc_scope();
    char path[SAVESTATE_PATH_BYTES];
    if (!slot_file_path(slot, *disc, "pst", path, sizeof path)) {
        std::fprintf(stderr, "savestate: LOAD FAILED slot %d (no slot file name)\n", slot);
        return false;
    }
    if (!boot_state_peek_cpu_pc(path, &pc)) {
        std::fprintf(stderr, "savestate: LOAD FAILED slot %d (no readable CPU state) <- %s\n", slot, path);
        return false;
    }
    if (!savestate_resume_pc_ok(pc)) {
        std::fprintf(stderr, "savestate: LOAD FAILED slot %d (resume pc=0x%08X refused) <- %s\n", slot, pc, path);
        return false;
    }
    if (!state_file_header_ok(path)) {
        std::fprintf(stderr, "savestate: LOAD FAILED slot %d (header: %s) <- %s\n", slot, state_file_header_reason(),
                     path);
        return false;
    }
    if (*disc != savestate_disc_scope()) {
        char reason[200] = "";
        if (s_hooks.mount_disc == nullptr || !s_hooks.mount_disc(*disc, reason, sizeof reason)) {
            char text[320];
            std::snprintf(text, sizeof text, "Slot %d needs disc %d: %s", slot + 1, *disc,
                          reason[0] != '\0' ? reason : "this state cannot be loaded by this build");
            refuse(1, slot, text);
            return false;
        }
        *mounted_other = true;
    }
    const bool ok = boot_state_load_checked(path, integrity, entry, cpu, savestate_resume_pc_ok) != 0;
    if (!ok) std::fprintf(stderr, "savestate: LOAD FAILED slot %d (state refused) <- %s\n", slot, path);
    if (*mounted_other && s_hooks.mount_result != nullptr) s_hooks.mount_result(*disc, ok ? 1 : 0);
    if (ok && *mounted_other && *disc > 0 && savestate_disc_scope() > 0) savestate_set_disc_scope(*disc);
    if (ok && *mounted_other) psx_rewind_discard_history();
    return ok;
}

void poll_load(CPUState* cpu) {
    const uint64_t started = psx_host_mono_ms();
    const bool quiet = s.quiet;
    s.quiet = false;
    const int slot = s.load_slot;
    const bool blob = s.blob != nullptr;
    s.load_slot = -1;
    g_psx_savestate_pending = s.save_slot >= 0 ? 1 : 0;
    uint32_t integrity = 0, entry = 0;
    savestate_get_integrity(&integrity, &entry);

    uint8_t* rollback = nullptr;
    size_t rollback_size = 0;
    bool ok = false;
    if (!boot_state_save_buffer_raw(cpu, integrity, entry, &rollback, &rollback_size)) {
        free_blob();
        s.load_failed = 1;
        std::fprintf(stderr, "savestate: LOAD FAILED slot %d (cannot capture rollback)\n", slot);
        if (!quiet) notify(1, slot, 0);
    } else {
        bool mounted_other = false;
        int disc = 0;
        ok = load_into(cpu, slot, blob, &mounted_other, &disc);
        if (!ok) {
            s.load_failed = 1;
            if (!quiet) notify(1, slot, 0);
        }
    }
    if (!ok) {
        if (rollback != nullptr) boot_state_load_buffer_quiet(rollback, rollback_size, integrity, entry, cpu);
        std::free(rollback);
        if (s.anchor_reload) {
            s.anchor_reload = false;
            s.anchor_result = -1;
            free_anchor();
        }
        finish(0);
        return;
    }
    std::free(rollback);
    const uint64_t boot_ms = psx_host_mono_ms() - started;
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    cdrom_accelerate_after_savestate();
    s.load_completed = 1;
    if (s.anchor_reload) {
        s.anchor_reload = false;
        s.anchor_result = 1;
    }
    finish(1);
    const uint64_t frontend_start = psx_host_mono_ms();
    if (s_hooks.loaded != nullptr) s_hooks.loaded();
    if (!blob) savestate_read_hd_residency(slot);
    std::fprintf(stderr,
                 "savestate: LOADED slot %d -> resuming pc=0x%08X (boot=%.1f frontend=%.1f poll_total=%.1f ms)%s\n", slot,
                 cpu->pc, double(boot_ms), double(psx_host_mono_ms() - frontend_start),
                 double(psx_host_mono_ms() - started), blob ? " [blob]" : "");
    if (!quiet) notify(1, slot, 1);
    if (s_resume != nullptr) {
        s_resume(cpu->pc);
    } else {
        psx_scheduler_resume_at(cpu->pc);
    }
}

}  // namespace

void savestate_set_frontend_hooks(const SavestateFrontendHooks* hooks) {
    s_hooks = hooks != nullptr ? *hooks : SavestateFrontendHooks{};
}

int savestate_request_save(int slot) { return netplay_gate() ? 0 : request_save(slot); }
int savestate_request_load(int slot) { return anchor_busy() || netplay_gate() ? 0 : request_load(slot); }
int savestate_request_save_protocol(int slot) { return request_save(slot); }

int savestate_request_load_protocol(int slot) {
    free_blob();
    return request_load(slot);
}

int savestate_request_load_blob_protocol(const uint8_t* bytes, size_t size) { return stage_blob(bytes, size, false); }

int savestate_request_load_blob_quiet(const uint8_t* bytes, size_t size) {
    return netplay_gate() ? 0 : stage_blob(bytes, size, true);
}

int savestate_request_anchor(void) {
    if (netplay_gate() || !psx_hle_scheduler_enabled()) return 0;
    if (anchor_busy() || s.save_slot >= 0 || s.load_slot >= 0) return 0;
    if (!request_save(0)) return 0;
    free_anchor();
    s.anchor_result = 0;
    s.anchor_requested = true;
    return 1;
}

int savestate_take_anchor(uint8_t** bytes, size_t* size) {
    const int result = s.anchor_result;
    s.anchor_result = 0;
    if (result == 1 && bytes != nullptr && size != nullptr) {
        *bytes = s.anchor;
        *size = s.anchor_size;
        s.anchor = nullptr;
        s.anchor_size = 0;
    }
    return result;
}

int savestate_request_checkpoint(SavestateCheckpointFn callback) {
    if (callback == nullptr || s.checkpoint != nullptr) return 0;
    s.checkpoint = callback;
    s.checkpoint_logged = false;
    g_psx_savestate_pending = 1;
    return 1;
}

int savestate_pending(void) { return s.save_slot >= 0 || s.load_slot >= 0 ? 1 : 0; }

int savestate_take_load_completed(void) {
    const int v = s.load_completed;
    s.load_completed = 0;
    return v;
}
int savestate_take_load_failed(void) {
    const int v = s.load_failed;
    s.load_failed = 0;
    return v;
}
int savestate_take_save_failed(void) {
    const int v = s.save_failed;
    s.save_failed = 0;
    return v;
}
uint32_t savestate_last_save_pc(void) { return s.last_save_pc; }
const char* savestate_last_save_failure(void) { return s.save_error != 0 ? std::strerror(s.save_error) : ""; }

void savestate_get_status(SavestateStatus* status) {
    if (status == nullptr) return;
    *status = {s.generation, g_psx_savestate_pending, s.last_result, s.last_operation, s.last_slot};
}

int savestate_status_json(char* buffer, size_t size) {
    return std::snprintf(buffer, size,
                         "\"generation\":%u,\"pending\":%d,\"last_ok\":%d,\"last_op\":\"%s\",\"last_slot\":%d,"
                         "\"polls\":%u,\"wait\":\"%s\"",
                         s.generation, g_psx_savestate_pending, s.last_result, s.last_operation == 1 ? "load" : "save",
                         s.last_slot, s.polls, g_psx_savestate_pending ? s.wait : "");
}

int savestate_title_blocked(void) { return s.blocked ? 1 : 0; }

void savestate_set_title_blocked(int blocked) {
    if (blocked) {
        s.blocked = true;
        savestate_cancel_requests();
    } else {
        s.blocked = false;
    }
}

void savestate_cancel_requests(void) {
    if (s.save_slot >= 0 || s.deferred_slot >= 0) s.save_failed = 1;
    if (s.load_slot >= 0) s.load_failed = 1;
    s.save_slot = s.load_slot = s.deferred_slot = -1;
    s.last_save_pc = 0;
    g_psx_savestate_pending = 0;
    free_blob();
    if (s.anchor_requested || s.anchor_reload || s.anchor != nullptr) {
        s.anchor_result = -1;
        free_anchor();
    }
    s.quiet = s.anchor_requested = s.anchor_reload = false;
}

uint32_t savestate_resolve_resume_pc(const CPUState* cpu, uint32_t hint) {
    const uint32_t context_pc = psx_irq_resume_context_snapshot_site() != 0 ? psx_irq_resume_context_snapshot_pc() : 0;
    const uint32_t candidates[] = {context_pc,
                                   hint,
                                   cpu->pc,
                                   psx_compiled_irq_resume_pc(),
                                   psx_last_irq_check_pc(),
                                   uint32_t(psx_netplay_rb_sticky_bb_pc()),
                                   cpu->r[31]};
    for (uint32_t pc : candidates) {
        if (!bad_resume_pc(pc)) return dirty_ram_checkpoint_pc(pc);
    }
    return 0;
}

int savestate_resume_pc_ok(uint32_t pc) {
    return pc != 0 && (pc & 3) == 0 && psx_is_dispatchable(pc) && pc != 0x80000080u && pc != 0xBFC00180u &&
                   pc != 0x80000000u
               ? 1
               : 0;
}

void savestate_poll(CPUState* cpu, uint32_t hint) {
    if (savestate_slot_writes_outstanding()) report_slot_writes();
    if (cpu == nullptr || (s.save_slot < 0 && s.load_slot < 0 && s.checkpoint == nullptr)) return;
    ++s.polls;
    const PsxExceptionHooks* hooks = psx_exception_hooks();
    if (hooks->mod_function_entry_active != nullptr && hooks->mod_function_entry_active()) {
        s.wait = "mod_callback";
        return;
    }
    if (g_psx_guest_time_frozen) {
        s.wait = "host_continuation";
        return;
    }
    if (!state_mod_snapshot_ready()) {
        s.wait = "mod_snapshot";
        return;
    }
    s.wait = "resume_pc";
    if (s.checkpoint != nullptr) poll_checkpoint(cpu, hint);
    if (s.save_slot >= 0 && poll_save(cpu, hint)) return;
    if (s.load_slot < 0) return;
    if (!psx_irq_resume_context_snapshot_safe_at(savestate_resolve_resume_pc(cpu, hint))) return;
    poll_load(cpu);
}

void savestate_requests_reset_for_test(void) {
    savestate_slot_writes_wait();
    SavestateSlotWriteDone done;
    while (savestate_slot_write_take_done(&done)) {
    }
    free_blob();
    free_anchor();
    s = Requests{};
    s_hooks = {};
    s_resume = nullptr;
    g_psx_savestate_pending = 0;
}

void savestate_set_resume_for_test(void (*resume)(uint32_t pc)) { s_resume = resume; }
