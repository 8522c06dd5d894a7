// Savestates at start-up: configuration, poll and notices, frame-loop services, PSX_LOAD_SLOT.
#include "frontend/game_run/state_services/savestate_start.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "devices/cdrom/boot_image.h"
#include "devices/cdrom/cdrom.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/telemetry/startup_receipt.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "frontend/game_run/state_services/savestate_loaded.h"
#include "frontend/game_run/state_services/savestate_mounts.h"
#include "frontend/game_run/state_services/rewind_start.h"
#include "frontend/game_run/state_services/run_load_note.h"
#include "frontend/game_run/state_services/savestate_notices.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/scheduler.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/memory/memory.h"
#include "state/netplay.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slots.h"
#include "state/savestates/source_stateio.h"

void savestate_register_runtime(void) {
    PsxExceptionHooks hooks = *psx_exception_hooks();
    hooks.savestate_poll = savestate_poll;
    hooks.netplay_poll_snap = psx_netplay_poll_snap;
    hooks.savestate_pending = &g_psx_savestate_pending;
    hooks.publish_note = psx_publish_note;
    psx_exception_set_hooks(&hooks);
    psx_scheduler_set_note_hook(psx_publish_note);
    psx_scheduler_set_null_pc_recovery_hook(psx_netplay_rb_recover_null_pc);
    SavestateFrontendHooks notices = {};
    notices.notify = psx_frontend_on_savestate_notify;
    notices.refused = psx_frontend_on_savestate_refused;
    notices.loaded = psx_frontend_on_savestate_loaded;
    notices.mount_disc = psx_frontend_savestate_mount_disc;
    notices.mount_result = psx_frontend_savestate_mount_result;
    savestate_set_frontend_hooks(&notices);
}

void savestate_fill_services(FrameLoopServices* s) {
    s->savestate_title_blocked = savestate_title_blocked;
    s->savestate_slot_exists = savestate_slot_exists;
    s->savestate_request_save = savestate_request_save;
    s->savestate_request_load = savestate_request_load;
    s->savestate_input_guard_arm = savestate_guard_input;
    s->savestate_status_json = savestate_status_json;
    s->savestate_menu_sync_overlay = psx_savestate_menu_set_state;
    s->savestate_menu_set_unavailable = [](const char* line) { psx_savestate_menu_set_unavailable(line); };
    s->savestate_menu_set_replays = psx_savestate_menu_set_replays;
}

int run_disc_scope(const std::vector<int32_t>& tokens, int roster_size, int current_disc) {
    if (tokens.empty()) return roster_size < 2 ? 0 : current_disc;
    return current_disc >= 1 && current_disc <= int(tokens.size()) ? tokens[size_t(current_disc) - 1] : tokens[0];
}

uint32_t savestate_run_entry(const StartupState& state, const std::string& disc) {
    if (state.config && state.config->entry_pc != 0) return state.config->entry_pc;
    return psx_read_disc_boot_entry(disc);
}

void savestate_start_for_run(const StartupState& state, const std::string& disc) {
    run_load_note_reset();
    const uint32_t entry = savestate_run_entry(state, disc);
    if (entry == 0) return;
    const PsxBiosBackend* bundled = psx_bios_bundled();
    const bool openbios = bundled != nullptr && psx_bios_active == bundled;
    const uint32_t wordsum = bundled != nullptr && bundled->image != nullptr ? bundled->image->image_wordsum : 0;
    static const std::vector<int32_t> kNoTokens;
    const std::vector<int32_t>& tokens = state.config ? state.config->program_discs : kNoTokens;
    const int roster_size = state.config ? int(state.config->discs.size()) : 0;
    savestate_set_disc_scope(run_disc_scope(tokens, roster_size, cdrom_disc_selected()));
    std::vector<int> roster(tokens.begin(), tokens.end());
    if (tokens.empty() && roster_size >= 2) {
        for (int n = 1; n <= roster_size; ++n) roster.push_back(n);
    }
    savestate_set_disc_roster(roster.data(), int(roster.size()));
    savestate_configure(state.memcard_dir.c_str(), memory_get_bios_checksum(), entry, openbios ? "openbios" : "scph1001",
                        wordsum);
    rewind_start_for_run(state.options.headless, memory_get_bios_checksum(), entry);
    savestate_mounts_start_for_run(state.config ? &*state.config : nullptr, cdrom_disc_selected(), disc);
    savestate_stage_load_slot();
}

void savestate_stage_load_slot(void) {
    const char* text = env_switch_text("PSX_LOAD_SLOT");
    if (text == nullptr || text[0] == '\0') return;
    char* end = nullptr;
    errno = 0;
    const long slot = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || slot < 0 || slot > 11) {
        openxr_ready_record_load_request(-1, "state_load_request_invalid");
        std::fprintf(stderr, "psxzorv: PSX_LOAD_SLOT=%s ignored (expected 0..%d)\n", text, 11);
        return;
    }
    if (psx_netplay_active() != 0) {
        openxr_ready_record_load_request(int32_t(slot), "state_load_unavailable_netplay");
        std::fprintf(stderr, "psxzorv: PSX_LOAD_SLOT=%d ignored (use the save-state menu after netplay starts)\n",
                     int(slot));
        return;
    }
    if (savestate_request_load(int(slot))) {
        openxr_ready_record_load_request(int32_t(slot), nullptr);
        std::printf("psxzorv: PSX_LOAD_SLOT=%d staged\n", int(slot));
    } else {
        openxr_ready_record_load_request(int32_t(slot), "state_load_request_refused");
        std::fprintf(stderr, "psxzorv: PSX_LOAD_SLOT=%d could not be staged\n", int(slot));
    }
}
