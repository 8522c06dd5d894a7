// Device set-up of a game run: devices in their power-on order, the disc and its roster, the
// power-on video standard, disc speed, the folder lock of a program set and the memory cards.
#include "frontend/game_run/device_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "config/disc_and_bios/disc_choice.h"
#include "config/disc_and_bios/disc_roster.h"
#include "config/folders.h"
#include "config/launcher_warning.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/disc_path.h"
#include "devices/cdrom/iso_reader.h"
#include "devices/input/pads/any_controller.h"
#include "devices/input/pads/player_devices.h"
#include "devices/mdec/mdec.h"
#include "devices/power_on.h"
#include "devices/sio/memcard.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_shadow.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/game_run/state_services/input_route_start.h"
#include "frontend/game_run/start_hooks.h"
#include "frontend/startup/reports/start_refusal.h"
#include "gpu/gpu_registers.h"
#include "frontend/game_run/source_probes/source_probes.h"
#include "gpu/source_gpu.h"
#include "mods/runtime/disc/disc_additions.h"
#include "mods/runtime/disc/disc_request.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/env_switch.h"
#include "runtime/folder_write_check.h"
#include "runtime/path_trust.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/program_set_lock.h"
#include "runtime/trace/fntrace.h"
#include "runtime/trace/starvation.h"
#include "state/replays/replay_host.h"
#include "state/replays/replay_identity.h"
#include "state/replays/replay_session.h"
#include "state/savestates/disc_digest.h"
#include "state/savestates/savestate_slots.h"

namespace fs = std::filesystem;

namespace {

// Long enough to outlast the BIOS start-up that comes before the first picture.
constexpr int kCardNoticeMs = 8000;

constexpr const char* kAlreadyRunningText =
    "Another program of this game is running from this folder. They share the same memory cards, so only one can "
    "run at a time.\n\nClose the other one, then start this one again.";
// A single-program title: the other process is this same game.
constexpr const char* kAlreadyRunningAloneText =
    "This game is already running from this folder. Both would share the same memory cards and save slots, so only "
    "one can run at a time.\n\nClose the other one, then start this one again.";

std::string mount_failure_message(const std::string& mounted) {
    const PSXZorvV4::DiscPathResolution resolution = PSXZorvV4::resolve_disc_path(mounted);
    // What the image reader finds wrong, when it is not a file the image names that cannot be opened.
    PS1::ISOReader reader;
    std::string fault = reader.Open(resolution.mount_path) ? std::string() : reader.OpenError();
    const bool missing_file = fault.empty() || fault.find("cannot be opened") != std::string::npos;
    std::string message =
        missing_file ? "The disc image was found and verified, but the CD-ROM drive could not mount it, so the game "
                       "would boot with an empty drive.\n\nSelected:\n" + mounted
                     : "The disc image cannot be mounted: " + fault +
                           " The game would boot with an empty drive.\n\nSelected:\n" + mounted;
    if (resolution.mount_path != mounted) message += "\nMounted as:\n" + resolution.mount_path;
    if (!resolution.notice.empty()) message += "\n\n" + resolution.notice;
    if (!missing_file) return message;
    return message +
           "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin "
           "directly also works.";
}

std::vector<uint32_t> scope_tokens(const StartupState& state) {
    if (!state.config) return {};
    return {state.config->program_discs.begin(), state.config->program_discs.end()};
}

void register_disc_roster(const StartupState& state, const std::string& mounted) {
    if (state.config && !state.config->discs.empty()) {
        std::vector<std::string> paths;
        for (const fs::path& disc : state.config->discs) paths.push_back(normalize_disc_path_for_launch(disc.string()));
        const int index = PSXZorvV4::disc_roster_index(paths, mounted);
        std::vector<const char*> texts;
        for (const std::string& p : paths) texts.push_back(p.c_str());
        cdrom_disc_roster_set(texts.data(), int(texts.size()), index >= 0 ? index + 1 : 1);
        const std::vector<uint32_t> tokens = scope_tokens(state);
        cdrom_disc_scope_tokens_set(tokens.data(), int(tokens.size()));
        std::vector<int> numbers(paths.size());
        for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = int(i) + 1;
        savestate_set_disc_roster(numbers.data(), int(numbers.size()));
        savestate_set_cross_disc(!env_switch_set("PSX_DIAGNOSTIC_REPLAY") ? 1 : 0);
    }
    // A multi-disc set tells the mod runtime which disc is mounted now.
    if (cdrom_disc_roster_count() >= 2) {
        mod_runtime_set_mounted_disc_resolver([] { return cdrom_disc_roster_path(cdrom_disc_selected()); },
                                              cdrom_disc_selected);
    } else {
        mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
    }
    std::printf("psxzorv: runtime disc roster registered=%d selected=%d\n", cdrom_disc_roster_count(),
                cdrom_disc_selected());
}

void arm_warm_routes(const StartupState& state) {
    if (!state.config) return;
    for (const PSXZorvV4::RuntimeConfig::WarmCdRoute& route : state.config->runtime.warm_cd_routes) {
        cdrom_register_warm_route(int(route.arm_lba), route.lbas.data(), int(route.lbas.size()),
                                  int(route.instant_max_per_frame));
        std::printf("psxzorv: warm CD route armed at LBA %d (%zu entries, %d sectors/frame)\n", int(route.arm_lba),
                    route.lbas.size(), int(route.instant_max_per_frame));
    }
}

// The source GPU's DMA model only runs with the source NTSC raster selector; it starts the timed
// reference GPU model, which the DMA then serves through.
void check_gpu_dma_model() {
    const char* model = env_switch_text("PSX_GPU_DMA_MODEL");
    if (model == nullptr || std::strcmp(model, "octoshock-2.2.2-bounded-quad") != 0) return;
    const char* raster = env_switch_text("PSX_INPUT_ROUTE_FIELD_MODEL");
    if (raster == nullptr || std::strcmp(raster, "octoshock-2.2.2-ntsc-raster") != 0) {
        psx_fatal_halt("source GPU model requires the source NTSC raster selector");
    }
    source_gpu_runtime_init();
    source_probes_start();
    dma_source_set_reference_gpu(source_gpu_runtime_dma_write);
    PsxExceptionHooks hooks = *psx_exception_hooks();
    hooks.reference_gpu_active = source_gpu_runtime_active;
    psx_exception_set_hooks(&hooks);
}

// Clears what a replay of an earlier run left.
void clear_replay_state() {
    replay_session_shutdown();
    replay_overlay_unpin_if_idle();
    replay_digest_thread_join();
    disc_digest_cache_cancel(0);
}

// The power-on video standard from the disc's region: 1 PAL, else 0.
int identify_power_on_standard(const StartupState& state, const std::string& mounted) {
    if (mounted.empty()) return 0;
    const std::string expected = state.config ? state.config->id : std::string();
    const bool has_crc = state.config && state.config->has_disc_crc;
    const uint32_t crc = state.config ? state.config->disc_crc : 0;
    const PSXZorvV4::DiscIdentity identity = PSXZorvV4::identify_disc(mounted, expected, crc, has_crc, false);
    if (!identity.region.empty()) {
        std::printf("psxzorv: disc region %s (serial %s)\n", identity.region.c_str(), identity.boot_serial.c_str());
    }
    return identity.region == "PAL" ? 1 : 0;
}

void apply_disc_speed(const StartupState& state) {
    const std::string speed = state.config ? state.config->runtime.disc_speed : std::string();
    const int divisor = speed == "instant" ? 0 : speed == "4x" ? 4 : speed == "2x" ? 2 : 1;
    cdrom_set_game_speed(divisor);
    const int budget = state.config ? int(state.config->runtime.instant_max_per_frame) : 0;
    if (budget >= 1) cdrom_set_instant_rate(budget);
    if (divisor != 1) {
        std::printf("psxzorv: disc speed divisor=%d (applied post-BIOS, instant budget %d/frame)\n", divisor,
                    cdrom_get_instant_rate());
    }
}

void bind_memory_cards(const StartupState& state) {
    const PSXZorvV4::UserSettings& s = state.settings;
    const MemcardSlotPaths slots = {state.card1.empty() ? nullptr : state.card1.c_str(), s.enable1 ? 1 : 0,
                                    state.card2.empty() ? nullptr : state.card2.c_str(), s.enable2 ? 1 : 0};
    memcard_init_slots(state.memcard_dir.c_str(), &slots);
    report_absent_memory_cards();
}

void print_window_mode(const StartupState& state) {
    int mode = state.settings.has_fullscreen ? state.settings.fullscreen : 0;
    const char* source = "settings";
    if (state.options.fullscreen_choice >= 0) {
        mode = state.options.fullscreen_choice;
        source = state.fullscreen_by_game_mode ? "game mode, this run only" : "command line, this run only";
    }
    std::printf("psxzorv: window mode = %s (%s)\n", mode == 0 ? "windowed" : mode == 2 ? "exclusive fullscreen" : "fullscreen",
                source);
}

}  // namespace

bool take_program_set_lock(const StartupState& state) {
    path_make_folders(state.memcard_dir);
    if (psx_program_set_lock_acquire(state.memcard_dir.c_str()) != 0) return true;
    const unsigned generation = launcher_warning_generation();
    launcher_warning("Already running", scope_tokens(state).empty() ? kAlreadyRunningAloneText : kAlreadyRunningText);
    refuse_start("already_running", "Already running", "", generation);
    return false;
}

void report_absent_memory_cards(void) {
    char notice[192];
    for (int slot = 0; slot < 2; ++slot) {
        const char* reason = memcard_absence_reason(slot);
        if (reason[0] == '\0') continue;
        std::fprintf(stderr, "psxzorv: memory card %d is not in its slot: %s\n", slot + 1, memcard_absence_detail(slot));
    }
    // The screen holds one message: both cards out are said together, so neither notice hides the other.
    const char* first = memcard_absence_reason(0);
    const char* second = memcard_absence_reason(1);
    if (first[0] != '\0' && second[0] != '\0') {
        if (std::strcmp(first, second) == 0) {
            std::snprintf(notice, sizeof notice, "Memory cards 1 and 2 are not in their slots; for each, %s", first);
        } else {
            std::snprintf(notice, sizeof notice,
                          "Memory cards 1 and 2 are not in their slots; for card 1, %s; for card 2, %s", first, second);
        }
    } else if (first[0] != '\0' || second[0] != '\0') {
        const int slot = first[0] != '\0' ? 0 : 1;
        std::snprintf(notice, sizeof notice, "Memory card %d is not in its slot: %s", slot + 1,
                      memcard_absence_reason(slot));
    } else {
        return;
    }
    host_osd_push(notice, kCardNoticeMs);
}

void report_unwritable_data_folder(const StartupState& state) {
    const std::string folder = user_dir_from_argv(state.argc > 0 ? state.argv[0] : nullptr).string();
    const int code = folder_write_error(folder);
    if (code == 0) return;
    char notice[640];
    std::snprintf(notice, sizeof notice, "Data folder %s cannot be written (%s): nothing of this run is kept there",
                  folder.c_str(), std::strerror(code));
    std::fprintf(stderr, "psxzorv: %s\n", notice);
    host_osd_push(notice, kCardNoticeMs);
}

int init_devices(const StartupState& state, const std::string& mounted) {
    const int spu_shadow = state.config && state.config->runtime.spu_hq ? 1 : 0;
    machine_power_on_devices(spu_shadow);
    if (spu_shadow == 1) std::printf("psxzorv: SPU float-shadow enabled (verified-enhancement)\n");
    psx_event_step_conservative_env_init();
    psx_precise_slice_init_from_env();
    check_gpu_dma_model();
    // Player 1's pad at power-on: connected for a device or the any-controller switch; a netplay
    // session starts every peer from the same canonical pads instead.
    if (presentation_state().netplay) {
        sio_netplay_canonicalize_session_pads();
    } else {
        assert_sio_pad_profile(0, dev_any_input_enabled());
    }

    // Plugins reading long disc files beat the starvation watchdog's heartbeat meanwhile.
    mod_runtime_set_progress_hook(starvation_watchdog_heartbeat);
    cdrom_register_runtime_hooks();
    cdrom_init(mounted.empty() ? nullptr : mounted.c_str());
    cdrom_set_exception_probe(psx_get_in_exception);
    // From here on the drive reads the committed plan's disc changes.
    mod_runtime_enable_disc_patches();
    if (!mounted.empty() && !cdrom_has_disc()) {
        const unsigned generation = launcher_warning_generation();
        const std::string message = mount_failure_message(mounted);
        launcher_warning("Disc Could Not Be Mounted", message);
        refuse_start("disc_not_mounted", "Disc Could Not Be Mounted", message, generation);
        return 1;
    }
    register_disc_roster(state, mounted);
    arm_warm_routes(state);

    const int standard = identify_power_on_standard(state, mounted);
    clear_replay_state();
    gpu_set_power_on_video_mode(standard);
    sync_guest_cadence_to_video_standard();
    if (state.config) arm_text_image_guard(state.config->exe.string(), state.config->load_address, mounted);
    apply_disc_speed(state);

    if (!take_program_set_lock(state)) return 1;
    bind_memory_cards(state);
    // The cards are flushed by the shutdown on the main thread, never from an exit handler.
    if (const int status = input_route_start_for_run(state, mounted); status >= 0) return status;
    if (state.config && state.config->entry_pc != 0) fntrace_set_game_range(state.config->entry_pc & 0x1FFFFFFFu);
    print_window_mode(state);
    return -1;
}
