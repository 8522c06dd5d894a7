// Applying game.toml: discs, runtime values, presentation, controllers, BIOS choices, the guest
// clock, the overlay region, the overlay worker inputs, the local viewport and the widescreen tables.
#include "frontend/startup/config_steps/game_config_apply.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "config/disc_and_bios/bios_for_run.h"
#include "config/codegen_config_hash.h"
#include "config/disc_and_bios/disc_content.h"
#include "config/settings/player_settings_apply.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/overlay_worker_inputs.h"
#include "gpu/gte/gte_dome_sites.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/culling/ws_cone.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/culling/ws_cull.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "mods/runtime/video/draw_distance_clamp.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/memory/dirty_ram.h"
#include "state/savestates/disc_digest.h"
#include "state/savestates/source_stateio.h"
#include "support/printed.h"
#include "support/scratch_dir.h"

namespace game_config_apply_test {

namespace {

using testsupport::Printed;

class GameConfigApply : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        for (const char* name : {"PSX_GUEST_CYCLE_SCALE", "PSX_OVERLAY_REGION_FLOOR", "PSX_GCS_BATCH",
                                 "PSX_TAS_RESUME_DISC_RELOCATION", "PSX_TAS_RESUME_STATE",
                                 "PSX_TAS_RESUME_COMPATIBLE_BUILD", "PSX_INPUT_ROUTE_FILE"}) unsetenv(name);
        source_stateio_reset_for_test();
        disc_digest_cache_cancel(0);  // a joined digest thread of another test leaves its cancel set
        psx_guest_cycle_scale_reset_for_test();
        g_psx_gcs_batch = 0;
        g_overlay_region_floor = 0x98000;
        g_text_image_lo = 0x10000;
        game_run_values_reset();
        player_settings_run_values_reset();
        overlay_worker_inputs_reset();
        PSXZorvV4::set_required_disc_lists({}, {});
        set_prefer_builtin_bios(true);
    }
    Printed apply() {
        return testsupport::printed_by([&] { apply_game_config(state); });
    }
    PSXZorvV4::GameConfig& config() {
        if (!state.config) state.config.emplace();
        return *state.config;
    }
    StartupState state;
};

TEST_F(GameConfigApply, WithoutAConfigurationNothingChanges) {
    const Printed p = apply();
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(g_overlay_region_floor, 0x98000u);
}

TEST_F(GameConfigApply, AResumedReplaysDiscRelocationIsRejected) {
    config();
    setenv("PSX_TAS_RESUME_DISC_RELOCATION", "relocation.txt", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(apply_game_config(state), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tas-stateio: disc resource relocation rejected\n");
    unsetenv("PSX_TAS_RESUME_DISC_RELOCATION");
}

std::string sha256_of(const std::string& path) {
    char hex[SOURCE_STATEIO_HEX_BYTES] = "";
    EXPECT_EQ(source_stateio_file_sha256(path.c_str(), hex), 1) << path;
    return hex;
}

// A resumed route's two discs moved to this machine: a relocation that names the configuration's
// and the route's digests, the recorded roster and each moved disc's digest replaces the roster;
// any mismatch or missing condition rejects the start.
TEST_F(GameConfigApply, AResumedRoutesDiscsMoveWhereTheRelocationSays) {
    testsupport::ScratchDir dir("relocation");
    const std::string toml = dir.file("game.toml"), route = dir.file("route.psxroute");
    const std::string moved_a = dir.file("a.iso"), moved_b = dir.file("b.iso");
    std::ofstream(toml) << "[game]\n";
    std::ofstream(route) << "route";
    std::ofstream(moved_a) << "disc a";
    std::ofstream(moved_b) << "disc b";
    const std::string relocation = dir.file("relocation.txt");
    const auto write_relocation = [&](const std::string& digest_b) {
        std::ofstream(relocation, std::ios::binary)
            << "PSX-ROSTER-RELOCATION-1\n" << sha256_of(toml) << "\n" << sha256_of(route) << "\n2\n1\t"
            << sha256_of(moved_a) << "\t/rec/a.iso\t" << moved_a << "\n2\t" << digest_b << "\t/rec/b.iso\t"
            << moved_b << "\n";
    };
    struct Case {
        const char* name;
        const char* compatible;
        bool launch_disc;
        bool digest_b_right;
        int result;
        const char* chosen;
    };
    const Case cases[] = {
        {"accepted", "1", true, true, 0, "a"},
        {"another build", "0", true, true, 2, ""},
        {"no --disc", "1", false, true, 2, ""},
        {"disc b changed", "1", true, false, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        state = StartupState{};
        config().discs = {"/rec/a.iso", "/rec/b.iso"};
        state.active_config_path = toml;
        if (c.launch_disc) state.options.disc = moved_a;
        write_relocation(c.digest_b_right ? sha256_of(moved_b) : std::string(64, '0'));
        setenv("PSX_TAS_RESUME_DISC_RELOCATION", relocation.c_str(), 1);
        setenv("PSX_TAS_RESUME_STATE", "resume.pst", 1);
        setenv("PSX_TAS_RESUME_COMPATIBLE_BUILD", c.compatible, 1);
        setenv("PSX_INPUT_ROUTE_FILE", route.c_str(), 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = apply_game_config(state);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result == 2 ? 2 : 0, c.result) << err;
        EXPECT_EQ(err.find("tas-stateio: disc resource relocation rejected\n") != std::string::npos, c.result == 2);
        EXPECT_EQ(state.chosen_disc, std::string(c.chosen).empty() ? "" : moved_a);
    }
}

TEST_F(GameConfigApply, AProgramOfASetBootsItsFirstDisc) {
    config().discs = {"/d/disc1.cue", "/d/disc2.cue", "/d/disc3.cue"};
    config().program_discs = {2};
    const Printed p = apply();
    EXPECT_NE(p.out.find("psxzorv: program of a 3-disc set; this build boots 1 of them (first: set disc 2)\n"),
              std::string::npos)
        << p.out;
    EXPECT_EQ(state.chosen_disc, "/d/disc2.cue");
}

TEST_F(GameConfigApply, ASetWithoutProgramDiscsPrintsNoSetLine) {
    config().discs = {"/d/disc1.cue", "/d/disc2.cue"};
    const Printed p = apply();
    EXPECT_EQ(p.out.find("disc set"), std::string::npos);
    EXPECT_EQ(state.chosen_disc, "/d/disc1.cue");
}

TEST_F(GameConfigApply, DeprecatedLoadAccelerationKeys) {
    const std::string tail =
        " is DEPRECATED and ignored; load acceleration is off unless the player enables the \"Fast Loading (host "
        "pacing)\" mod. Remove the key from game.toml.\n";
    struct Case {
        bool turbo;
        bool offer;
        std::string named;
    };
    for (const Case& c : std::vector<Case>{{true, false, "turbo_loads"},
                                           {false, true, "offer_turbo_loads"},
                                           {true, true, "turbo_loads / offer_turbo_loads"},
                                           {false, false, ""}}) {
        config().runtime.turbo_loads_set = c.turbo;
        config().runtime.offer_turbo_loads_set = c.offer;
        const Printed p = apply();
        const std::string line = "psxzorv: game.toml [runtime] " + c.named + tail;
        EXPECT_EQ(p.out.find(line) != std::string::npos, !c.named.empty()) << p.out;
        if (c.named.empty()) { EXPECT_EQ(p.out.find("DEPRECATED"), std::string::npos); }
    }
}

TEST_F(GameConfigApply, GuestClockScaleFromTheTitleAndTheEnvironment) {
    struct Case {
        uint32_t title_scale;
        const char* env;
        bool gate;
        uint32_t applied;
        std::string line;
    };
    const std::string tail = " (instructions charge 1/";
    for (const Case& c : std::vector<Case>{
             {1, nullptr, false, 1, ""},
             {1, "4", false, 4, "[timing] guest_cycle_scale 4 (instructions charge 1/4 of their guest cycles; "
                                "VBlank/timers/CD/SPU/DMA unchanged)\n"},
             {2, "0", true, 2, "[timing] guest_cycle_scale 2, RAM gate (instructions charge 1/2 of their guest "
                               "cycles; VBlank/timers/CD/SPU/DMA unchanged)\n"},
             {3, "x", false, 3, "[timing] guest_cycle_scale 3 (instructions charge 1/3 of their guest cycles; "
                                "VBlank/timers/CD/SPU/DMA unchanged)\n"}}) {
        reset();
        if (c.env) setenv("PSX_GUEST_CYCLE_SCALE", c.env, 1);
        config().runtime.guest_cycle_scale = c.title_scale;
        config().runtime.guest_cycle_scale_gate.clear();
        if (c.gate) config().runtime.guest_cycle_scale_gate.push_back({0x1000, 4, 0xFF, 1});
        const Printed p = apply();
        EXPECT_EQ(psx_guest_cycle_scale_config(), c.applied) << c.title_scale;
        EXPECT_EQ(p.err, c.line);
    }
}

TEST_F(GameConfigApply, BatchFlagCountsAsOnOnlyWithALeadingOne) {
    for (const auto& [env, title, on] : std::vector<std::tuple<const char*, bool, bool>>{
             {nullptr, true, true}, {"1x", false, true}, {"yes", true, false}, {"0", true, false}}) {
        reset();
        if (env) setenv("PSX_GCS_BATCH", env, 1);
        config().runtime.guest_cycle_scale_batch = title;
        apply();
        EXPECT_EQ(g_psx_gcs_batch, on ? 1 : 0) << (env ? env : "unset");
    }
}

TEST_F(GameConfigApply, OverlayRegionFloorAndTextImageLowBound) {
    struct Case {
        uint32_t load;
        uint32_t text_size;
        int64_t title_floor;  // -1 unset
        const char* env;
        uint32_t floor;
        uint32_t low;
    };
    for (const Case& c : std::vector<Case>{
             {0x80010000u, 0x80000u, -1, nullptr, 0x90000u, 0x10000u},
             {0x80010800u, 0x1000u, -1, nullptr, 0x11800u, 0x10800u},
             {0, 0, -1, nullptr, 0x98000u, 0x10000u},
             {0x80010000u, 0x80000u, 0x800C0000, nullptr, 0xC0000u, 0x10000u},
             {0x80010000u, 0x80000u, 0x8000, nullptr, 0x90000u, 0x10000u},
             {0x80010000u, 0x80000u, -1, "0x800A0000", 0xA0000u, 0x10000u},
             {0x80010000u, 0x80000u, -1, "0x8000", 0x90000u, 0x10000u},
             {0x80010000u, 0x80000u, -1, "0", 0x90000u, 0x10000u}}) {
        reset();
        if (c.env) setenv("PSX_OVERLAY_REGION_FLOOR", c.env, 1);
        config().load_address = c.load;
        config().text_size = c.text_size;
        config().runtime.overlay_region_floor_set = c.title_floor >= 0;
        config().runtime.overlay_region_floor = uint32_t(c.title_floor);
        const Printed p = apply();
        EXPECT_EQ(g_overlay_region_floor, c.floor) << std::hex << c.load << " " << (c.env ? c.env : "");
        char line[128];
        std::snprintf(line, sizeof line, "psxzorv: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                      c.floor, c.low);
        EXPECT_NE(p.out.find(line), std::string::npos) << p.out;
    }
}

TEST_F(GameConfigApply, RuntimeTableValuesAndTheirDefaults) {
    struct Case {
        bool title_set;
        uint16_t port;
        bool port_set;
        std::string title;
        uint16_t applied_port;
    };
    for (const Case& c : std::vector<Case>{{false, 0, false, "Quarrelmoor, The", 4370},
                                           {true, 5000, true, "Custom Title", 5000},
                                           {false, 0, true, "Quarrelmoor, The", 0}}) {
        reset();
        config().runtime.window_title_set = c.title_set;
        config().runtime.window_title = c.title_set ? c.title : "";
        config().runtime.debug_port_set = c.port_set;
        config().runtime.debug_port = c.port;
        config().runtime.language = "fr";
        config().runtime.languages = {{"en", "English"}, {"fr", "Francais"}};
        config().runtime.buffer_ms = 120;
        apply();
        EXPECT_EQ(game_run_values().window_title, c.title);
        EXPECT_EQ(game_run_values().debug_port, c.applied_port);
        EXPECT_EQ(game_run_values().language, "fr");
        EXPECT_EQ(game_run_values().languages.size(), 2u);
        EXPECT_EQ(state.audio_buffer_ms, 120);
    }
}

TEST_F(GameConfigApply, TurboAudioSinkIsAnnouncedOnlyWhenOptedIn) {
    for (const bool on : {false, true}) {
        reset();
        config().runtime.turbo_audio_sink = on;
        const Printed p = apply();
        EXPECT_EQ(game_run_values().turbo_audio_sink, on);
        EXPECT_EQ(p.out.find("psxzorv: turbo_audio_sink enabled (opt-in)\n") != std::string::npos, on) << p.out;
    }
}

TEST_F(GameConfigApply, RequiredDiscListsReplaceTheVerificationLists) {
    config().required_disc_sha256 = {std::string(64, 'a')};
    config().required_disc_fps = {std::string(64, 'b'), std::string(64, 'c')};
    apply();
    EXPECT_EQ(PSXZorvV4::required_disc_sha256(), config().required_disc_sha256);
    EXPECT_EQ(PSXZorvV4::required_disc_fps(), config().required_disc_fps);
}

TEST_F(GameConfigApply, PresentationValuesBecomeRunValues) {
    PSXZorvV4::RuntimeConfig& r = config().runtime;
    r.internal_resolution = -2;
    r.window_width = 0;
    r.pgxp_tolerance = 0.25;
    r.pgxp_tolerance_set = true;
    r.scanline_strength = 0.555;
    r.antialiasing_mode = 2;
    r.supersample = 1500;
    r.fmv_skip_end_total = 0;
    r.fmv_skip_no_xa_hold = 9;
    r.aspect_ratio_w = 16;
    r.aspect_ratio_h = 9;
    r.texture_window_batching = true;
    apply();
    const GameRunValues& g = game_run_values();
    const PlayerSettingsRunValues& p = player_settings_run_values();
    EXPECT_TRUE(g.dynamic_resolution);
    EXPECT_EQ(g.window_width, 0);
    EXPECT_FLOAT_EQ(p.pgxp_tolerance, 0.25f);
    EXPECT_TRUE(g.pgxp_tolerance_set);
    EXPECT_EQ(g.host_look.scanline_strength, 56);
    EXPECT_EQ(g.host_look.antialiasing_mode, 2);
    EXPECT_EQ(p.post_aa_mode, 2);
    EXPECT_EQ(p.supersample_milli, 1500);
    EXPECT_EQ(g.fmv_skip_end_total, 0u);
    EXPECT_EQ(g.fmv_skip_no_xa_hold, 9u);
    EXPECT_EQ(g.aspect_width, 16);
    EXPECT_EQ(g.aspect_height, 9);
    EXPECT_TRUE(p.texture_window_batching);

    reset();
    config().runtime.internal_resolution = 720;
    config().runtime.dynamic_resolution = false;
    config().runtime.window_width = 1600;
    apply();
    EXPECT_FALSE(game_run_values().dynamic_resolution);
    EXPECT_EQ(game_run_values().window_width, 1600);
}

TEST_F(GameConfigApply, ControllerTableGivesPadValuesAndDeadZones) {
    struct Case {
        bool deadzone_set;
        uint32_t deadzone;
        int32_t p1;
        int32_t global;
    };
    for (const Case& c : std::vector<Case>{{false, 0, 3277, -1}, {true, 1000, 1000, 1000}}) {
        reset();
        config().runtime.deadzone_set = c.deadzone_set;
        config().runtime.deadzone = c.deadzone;
        config().runtime.pad_mode_set = true;
        config().runtime.p1_pad_mode = 2;
        config().runtime.p1_device_set = true;
        config().runtime.p1_device = "gamepad";
        apply();
        EXPECT_EQ(game_run_values().p1_deadzone, c.p1);
        EXPECT_EQ(game_run_values().deadzone, c.global);
        EXPECT_EQ(game_run_values().pad_mode, 2);
        EXPECT_EQ(game_run_values().player_device, "gamepad");
        EXPECT_TRUE(game_run_values().multitap);
        EXPECT_TRUE(game_run_values().multitap_analog);
    }
}

TEST_F(GameConfigApply, JogConTitleDefaultIsAnnounced) {
    config().runtime.experimental_jogcon_force_feedback = true;
    const Printed p = apply();
    EXPECT_NE(p.out.find("psxzorv: EXPERIMENTAL JogCon force feedback on by the title's default (wheels only; the "
                         "player setting overrides)\n"),
              std::string::npos);
    EXPECT_TRUE(game_run_values().jogcon_force_feedback);
}

TEST_F(GameConfigApply, ShortcutsOfTheTitle) {
    struct Case {
        bool select_shortcuts;
        std::string action;
        std::string button;
        HotkeyPadValues expected;
        std::string err;
    };
    HotkeyPadValues stock;
    HotkeyPadValues none;
    none.rewind_pad = none.save_state_menu_pad = none.fast_forward_pad = 0;
    HotkeyPadValues direct_ff = stock;
    direct_ff.fast_forward_pad = 1000 + (1 << 9);  // leftshoulder
    HotkeyPadValues direct_rewind_alone = none;
    direct_rewind_alone.rewind_pad = 1000 + (1 << 0);  // a
    for (const Case& c : std::vector<Case>{
             {true, "", "", stock, ""},
             {false, "", "", none, ""},
             {true, "fast_forward", "leftshoulder", direct_ff, ""},
             {false, "rewind", "a", direct_rewind_alone, ""},
             {true, "rewind", "nosuchbutton", stock,
              "psxzorv: [controller] direct_shortcut 'rewind' / button 'nosuchbutton' not recognised; ignored\n"}}) {
        reset();
        config().runtime.select_shortcuts = c.select_shortcuts;
        config().runtime.direct_shortcut = c.action;
        config().runtime.direct_shortcut_button = c.button;
        const Printed p = apply();
        const HotkeyPadValues& h = game_run_values().hotkeys;
        EXPECT_EQ(h.rewind_pad, c.expected.rewind_pad) << c.action << c.button;
        EXPECT_EQ(h.save_state_menu_pad, c.expected.save_state_menu_pad) << c.action << c.button;
        EXPECT_EQ(h.fast_forward_pad, c.expected.fast_forward_pad) << c.action << c.button;
        EXPECT_EQ(h.fast_forward_toggle_pad, c.expected.fast_forward_toggle_pad) << c.action << c.button;
        EXPECT_EQ(p.err, c.err);
    }
}

TEST_F(GameConfigApply, ForcedCpuPresentNeedsANonZeroValue) {
    for (const auto& [text, on] : std::vector<std::pair<const char*, bool>>{
             {nullptr, false}, {"", false}, {"0", false}, {"0x1", false}, {"1", true}, {"yes", true}}) {
        reset();
        testsupport::ScopedEnv env("PSX_GL_FORCE_CPU_PRESENT", text);
        config();
        apply();
        EXPECT_EQ(game_run_values().forced_cpu_present, on) << (text ? text : "unset");
    }
}

TEST_F(GameConfigApply, BiosChoicesAndTheProgram) {
    config().runtime.fast_boot = true;
    config().runtime.bios_hle = false;
    config().runtime.bios_hle_keep_intro = true;
    config().runtime.openbios = false;
    config().entry_pc = 0x80010000u;
    config().exe = "/game/MAIN.EXE";
    config().load_address = 0x80010000u;
    apply();
    const GameRunValues& g = game_run_values();
    EXPECT_TRUE(g.fast_boot);
    EXPECT_FALSE(g.bios_hle);
    EXPECT_FALSE(g.openbios);
    EXPECT_FALSE(prefer_builtin_bios()) << "openbios = false clears the built-in BIOS preference";
    EXPECT_TRUE(state.bios_hle_keep_intro);
    EXPECT_EQ(g.program_entry, 0x80010000u);
    EXPECT_EQ(g.exe_path, "/game/MAIN.EXE");
    config().runtime.openbios = true;
    apply();
    EXPECT_TRUE(prefer_builtin_bios());
}

TEST_F(GameConfigApply, OverlayWorkerInputsOnlyWithTheOverlayCache) {
    config().project_root = "/project";
    config().runtime.overlay_backend = "tcc";
    config().runtime.overlay_native_block = {0x80100000u};
    config().runtime.overlay_autocompile_cmd_set = true;
    config().runtime.overlay_autocompile_cmd = "cc {src}";
    config().runtime.overlay_capture_history = true;
    config().runtime.overlay_capture_persist_dir = "captures";
    apply();
    EXPECT_FALSE(overlay_worker_inputs().overlay_cache);
    EXPECT_EQ(overlay_worker_inputs().backend, "");

    config().runtime.overlay_cache = true;
    apply();
    const OverlayWorkerInputs& w = overlay_worker_inputs();
    EXPECT_TRUE(w.overlay_cache);
    EXPECT_EQ(w.project_root, "/project");
    EXPECT_EQ(w.backend, "tcc");
    EXPECT_EQ(w.native_block, std::vector<uint32_t>{0x80100000u});
    EXPECT_EQ(w.codegen_config_hash, PSXZorvV4::overlay_codegen_config_hash(config()));
    EXPECT_TRUE(w.autocompile_cmd_set);
    EXPECT_EQ(w.autocompile_cmd, "cc {src}");
    EXPECT_FALSE(w.autocompile_cmd_tcc_set);
    EXPECT_TRUE(w.capture_history);
    EXPECT_EQ(w.capture_persist_dir, "captures");
}


TEST_F(GameConfigApply, LocalViewportValuesAndSetters) {
    struct Case {
        const char* layout;
        const char* aspect;
        const char* renderer;
        bool split;
        int32_t aspect_code;
        bool projection;
        bool native_wide;
    } cases[] = {
        {"vertical_split", "16:9", "", true, 1, false, true},
        {"vertical_split", "21:9", "projection", true, 2, true, false},
        {"vertical_split", "adaptive", "Projection", true, 3, false, true},
        {"Vertical_split", "fixed", "", false, 4, false, false},
        {"", "4:3", "projection", false, 0, true, false},
    };
    for (const Case& c : cases) {
        game_run_values_reset();
        config().local_viewport = c.layout;
        config().local_viewport_aspect = c.aspect;
        config().local_viewport_renderer = c.renderer;
        config().local_viewport_width_sites = {0x80012340u, 0x80012350u};
        config().local_viewport_state_addr = 0x800A0000u;
        config().local_viewport_state_values = {3, 7};
        apply();
        SCOPED_TRACE(std::string(c.layout) + "/" + c.aspect + "/" + c.renderer);
        const GameRunValues& g = game_run_values();
        EXPECT_EQ(g.local_viewport_split, c.split);
        EXPECT_EQ(g.local_viewport_aspect, c.aspect_code);
        EXPECT_EQ(g.local_viewport_projection, c.projection);
        EXPECT_EQ(psx_ws_is_local_viewport_width_site(0x80012340u), 1);
        EXPECT_EQ(psx_ws_is_local_viewport_width_site(0xA0012350u), 1);
        EXPECT_EQ(psx_ws_is_local_viewport_width_site(0x80012344u), 0);
        EXPECT_EQ(gpu_ws_local_viewport_gate(), 0);  // the word at the gate holds neither 3 nor 7
    }
}

TEST_F(GameConfigApply, ClipEdgeIsTheTitlesEdgeElseItsFirstWidthImmediateElse320) {
    struct Case {
        uint32_t configured;
        std::vector<uint32_t> width_imms;
        uint32_t edge;
    } cases[] = {
        {512, {400, 401}, 512},
        {0, {400, 401}, 400},
        {0, {}, 320},
    };
    for (const Case& c : cases) {
        config().widescreen.clip_edge_width = c.configured;
        config().widescreen.screen_w_imms = c.width_imms;
        config().widescreen.clip_edge_x_load_sites = {0x80040010u};
        apply();
        EXPECT_EQ(psx_ws_clip_edge_width(), int32_t(c.edge)) << c.configured;
        EXPECT_EQ(psx_ws_is_cull_clip_edge_x_load_site(0x80040010u), 1);
    }
}

TEST_F(GameConfigApply, CullImmediatesAndBackdropSitesOnlyWhenListed) {
    // SLTI v0,v0,imm: a function holding a width compare and a height compare has a screen cull.
    auto has_cull = [](uint32_t width, uint32_t height) {
        const uint32_t words[] = {0x28420000u | width, 0x28420000u | height};
        return psx_ws_func_has_screen_cull(words, 2);
    };
    struct Case {
        std::vector<uint32_t> width_imms;
        std::vector<uint32_t> height_imms;
        std::vector<uint32_t> backdrop;
        uint32_t width, height;
    } cases[] = {
        {{}, {}, {}, 320, 241},
        {{400}, {}, {}, 400, 224},
        {{}, {256}, {0x80050000u}, 321, 256},
        {{320, 321}, {224, 241}, {0x80050000u, 0x80050100u}, 321, 224},
    };
    for (const Case& c : cases) {
        gpu_ws_reset();
        config().widescreen.screen_w_imms = c.width_imms;
        config().widescreen.screen_h_imms = c.height_imms;
        config().widescreen.backdrop_x_sites = c.backdrop;
        apply();
        EXPECT_EQ(has_cull(c.width, c.height), 1) << c.width << "/" << c.height;
        EXPECT_EQ(psx_ws_is_backdrop_site(0x80050000u), c.backdrop.empty() ? 0 : 1);
        EXPECT_EQ(psx_ws_is_backdrop_site(0x80050100u), c.backdrop.size() > 1 ? 1 : 0);
    }
}

TEST_F(GameConfigApply, WidescreenRunValuesAndFlags) {
    PSXZorvV4::WidescreenConfig& w = config().widescreen;
    w.hud_sprt_squash = true;
    w.sprite_anchor_addr = 0x800C0000u;
    w.auto_ui_proportional = true;
    w.auto_ui_in_place = true;
    w.native_wide = false;
    w.nw_full_mirror = true;
    w.nw_textured_edges = true;
    w.nw_textured_edge_scale = 250;
    w.nw_left_hud_packet_lo = 0x80100000u;
    w.nw_left_hud_packet_hi = 0x80100400u;
    w.gameplay_state_addr = 0x800B0000u;
    w.gameplay_state_values = {1, 2};
    w.guard_pixels = 12;
    w.activation_guard_pixels = 6;
    w.auto_screen_x = true;
    config().offer_vulkan = true;
    apply();
    const GameRunValues& g = game_run_values();
    EXPECT_TRUE(g.hud_sprt_squash);
    EXPECT_EQ(g.sprite_anchor_addr, 0x800C0000u);
    EXPECT_TRUE(g.auto_ui_proportional);
    EXPECT_FALSE(g.native_wide);
    EXPECT_TRUE(g.offers_vulkan);
    uint32_t low = 0, high = 0;
    EXPECT_EQ(gpu_ws_left_hud_range(&low, &high), 1);
    EXPECT_EQ(low, 0x00100000u);
    EXPECT_EQ(high, 0x00100400u);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(ws_game_mode(), 0);  // the gameplay gate at 0x800B0000 holds neither 1 nor 2
    gpu_ws_set_margin_override(10);
    EXPECT_EQ(psx_ws_activation_margin(), 10 + 6);
    EXPECT_EQ(psx_ws_auto_cull_on(), 1);
    EXPECT_EQ(gl_renderer_settings().wide_fast, 0);  // the inverse of the full mirror

    w.nw_full_mirror = false;
    apply();
    EXPECT_EQ(gl_renderer_settings().wide_fast, 1);
}

TEST_F(GameConfigApply, SiteListsReachTheirSettersInTheirSlots) {
    PSXZorvV4::WidescreenConfig& w = config().widescreen;
    w.bias_sites = {0x10};
    w.slti_sites = {0x20, 0x24};
    w.range_sites = {0x30};
    w.bltz_sites = {0x40};
    w.bgez_sites = {0x50};
    w.branch_keep_sites = {0x60, 0x64};
    w.masked_reject_sites = {{0x70, 0x14400001u, 0xFF}, {0x74, 0x04000002u, 0x0F}};
    w.cull_scale_sites = {{0x80, 0x0062082Au, 1, 160}};
    w.cull_keep_sites = {{0x90, 0x2842FFFFu, 1}};
    w.sxy_cull_sites = {{3, {0xA0, 0xA4, 0xA8}, {1, 2, 3}, {4, 5, 6}, 0xAC, 7}};
    w.dome_call_sites = {0x80012345u, 0xA0012345u};
    w.aspect_cone_sites = {{0xB0, 0x2842FFFFu, -100, 4, 5, 6, 7, false}};
    w.aspect_cone.forward_addr = 0x800D0000u;
    apply();
    struct Membership {
        int (*test)(uint32_t);
        uint32_t pc;
    } members[] = {
        {psx_ws_is_cull_bias_site, 0x10},  {psx_ws_is_cull_slti_site, 0x24},  {psx_ws_is_cull_range_site, 0x30},
        {psx_ws_is_cull_bltz_site, 0x40},  {psx_ws_is_cull_bgez_site, 0x50},  {psx_ws_is_cull_branch_keep_site, 0x64},
    };
    for (const Membership& m : members) EXPECT_EQ(m.test(m.pc), 1) << m.pc;
    EXPECT_EQ(psx_ws_is_cull_slti_site(0x10), 0);
    gpu_ws_set_margin_override(20);
    EXPECT_EQ(psx_ws_masked_reject_site(0x74, 0x04000002u, 0xF0, 1), 0);  // mask 0x0F
    EXPECT_EQ(psx_ws_masked_reject_site(0x70, 0x14400001u, 0xF0, 0), 1);  // mask 0xFF
    uint32_t result = 0;
    EXPECT_EQ(psx_ws_cull_scale_site(0x80, 0x0062082Au, 0, 0, &result), 1);
    EXPECT_EQ(psx_ws_cull_keep_site(0x90, 0x2842FFFFu, 0, &result), 1);
    EXPECT_EQ(result, 1u);
    // The triangle's folds at 0xA0..0xA8 hold words 1..3, the consumer at 0xAC word 7.
    auto fetch = [](uint32_t address) -> uint32_t { return address == 0xAC ? 7 : (address - 0xA0) / 4 + 1; };
    EXPECT_EQ(psx_ws_sxy_cull_vertex_reg(0xA4, 2, fetch), 5u);
    uint8_t debug[72] = {};
    EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(0xB0, debug), 1);
    EXPECT_EQ(gte_ws_dome_sites(), (std::vector<uint32_t>{0x00012345u, 0x00012345u}));
}

TEST_F(GameConfigApply, DrawDistanceAndModImmediateTablesAreSortedAndChecked) {
    config().draw_distance_clamps = {{0x80030010u, 0x8C820010u, 2, 4000}, {0x80020000u, 0x8C830000u, 3, 2000}};
    config().mod_immediate_sites = {
        {0x80040008u, 0x24020010u, 1, {16, 32}},
        {0x80040000u, 0x24030001u, 64, {1}},  // group out of range: skipped
        {0x80040004u, 0x24040002u, 2, {}},    // no values: skipped
        {0x80040000u, 0x24020001u, 0, {5}},
    };
    apply();
    // The lookup of translated code finds each site by a binary search: only sorted sites are found.
    ASSERT_EQ(psx_draw_distance_clamp_site_count(), 2);
    const PSXDrawDistanceClampSite* low = psx_draw_distance_clamp_find(0x80020000u, 0x8C830000u);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->address, 0x00020000u);
    EXPECT_EQ(low->max, 2000);
    const PSXDrawDistanceClampSite* high = psx_draw_distance_clamp_find(0xA0030010u, 0x8C820010u);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->address, 0x00030010u);
    EXPECT_EQ(high->max, 4000);
    const auto& immediates = psx_mod_immediate_sites();
    ASSERT_EQ(immediates.size(), 2u);
    EXPECT_EQ(immediates[0].address, 0x00040000u);
    EXPECT_EQ(immediates[0].values[0], 5);
    EXPECT_EQ(immediates[1].address, 0x00040008u);
    EXPECT_EQ(immediates[1].value_count, 2u);
    EXPECT_EQ(immediates[1].values[1], 32);
}

TEST_F(GameConfigApply, OverlongCodeSiteTablesKeepTheirFirstEntries) {
    std::vector<PSXDrawDistanceClampSite> clamps(300, PSXDrawDistanceClampSite{0x80010000u, 0, 2, 100});
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_draw_distance_set_clamp_sites(clamps.data(), 300), 256);
    EXPECT_EQ(psx_draw_distance_set_clamp_sites(nullptr, 5), 0);
    EXPECT_EQ(psx_draw_distance_set_clamp_sites(clamps.data(), -1), 0);
    std::vector<PSXModImmediateSite> sites(4100, PSXModImmediateSite{0x80010000u, 0, 0, 1, {7}});
    EXPECT_EQ(psx_mod_immediate_set_sites(sites.data(), 4100), 4096);
    EXPECT_EQ(psx_mod_immediate_site_count(), 4096);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: [[draw_distance.clamp]] lists 300 sites; keeping the first 256\n"
              "psxzorv: [[mod_immediate.sites]] lists 4100 sites; keeping the first 4096\n");
    std::vector<uint32_t> dome(40, 0x80001000u);
    gte_ws_configure_dome_sites(dome.data(), 40);
    EXPECT_EQ(gte_ws_dome_sites().size(), 32u);
}

}  // namespace

}  // namespace game_config_apply_test
