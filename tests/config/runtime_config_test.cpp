// game.toml runtime tables: [localization], [runtime], [tembrel_timing], [timing], [video],
// [launcher], [audio] and [controller].
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/game_toml/runtime_defaults/runtime_config_read.h"

namespace runtime_config_test {

using PSXZorvV4::RuntimeConfig;

namespace {

const std::filesystem::path kProject = "/project";

RuntimeConfig parse(const std::string& text) {
    std::istringstream stream(text);
    return PSXZorvV4::parse_runtime_block(toml::parse(stream, "game.toml"), kProject);
}

std::string error(const std::string& text) {
    try {
        parse(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

struct Row {
    std::string toml;
    std::string error;  // "" when accepted; "*" for the TOML library's own error
};

void expect_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const std::string message = error(row.toml);
        if (row.error == "*") {
            EXPECT_FALSE(message.empty()) << row.toml;
        } else {
            EXPECT_EQ(message, row.error) << row.toml;
        }
    }
}

TEST(RuntimeConfig, DefaultsWithoutAnyTable) {
    const RuntimeConfig c = parse("[notes]\nx = 1\n");
    EXPECT_EQ(c.language, "en");
    EXPECT_EQ(c.renderer, 1);
    EXPECT_TRUE(c.antialiasing);
    EXPECT_EQ(c.dithering, 1);
    EXPECT_EQ(c.vsync, 1);
    EXPECT_EQ(c.aspect_ratio_w, 4);
    EXPECT_EQ(c.aspect_ratio_h, 3);
    EXPECT_EQ(c.buffer_ms, 180u);
    EXPECT_EQ(c.p1_pad_mode, 1);
    EXPECT_EQ(c.p2_pad_mode, 1);
    EXPECT_TRUE(c.multitap);
    EXPECT_TRUE(c.multitap_analog);
    EXPECT_FALSE(c.multitap_set);
    EXPECT_EQ(c.multitap_port, 1u);
    EXPECT_TRUE(c.select_shortcuts);
    EXPECT_EQ(c.tembrel_mode, "stock");
    EXPECT_FALSE(c.tembrel_timing_set);
    EXPECT_TRUE(c.openbios);
    EXPECT_TRUE(c.bios_hle);
    EXPECT_TRUE(c.hle_scheduler);
    EXPECT_EQ(c.supersample, 1000);
    EXPECT_EQ(c.dynamic_resolution_min, 720);
    EXPECT_EQ(c.guest_cycle_scale, 1u);
    EXPECT_DOUBLE_EQ(c.pgxp_depth_threshold, 4096.0);
}

TEST(RuntimeConfig, Languages) {
    EXPECT_EQ(parse("[localization]\nlanguage = \"fr\"\ndefault = \"de\"\n").language, "de");
    EXPECT_EQ(parse("[localization]\nlanguage = \"fr\"\ndefault = \"de\"\n[runtime]\nlanguage = \"ja\"\n").language, "ja");
    const RuntimeConfig c = parse(
        "[localization]\nlanguages = [{code = \"en\"}, {label = \"only\"}, {code = \"\", label = \"empty\"}, "
        "{code = \"ja\", label = \"Japanese\"}]\n");
    ASSERT_EQ(c.languages.size(), 2u);
    EXPECT_EQ(c.languages[0].code, "en");
    EXPECT_EQ(c.languages[0].label, "en");
    EXPECT_EQ(c.languages[1].label, "Japanese");
    EXPECT_TRUE(parse("[localization]\nlanguages = \"en\"\n").languages.empty());
    expect_rows({{"[localization]\nlanguages = [1]\n", "*"}});
}

TEST(RuntimeConfig, RuntimeKeys) {
    const RuntimeConfig c = parse(
        "[runtime]\ndebug_port = 65535\ncontroller = \"DualShock\"\nmemcard_dir = \"cards\"\nwindow_title = \"T\"\n"
        "disc_speed = \"2x\"\ninstant_max_per_frame = 4096\noverlay_capture_persist_dir = \"captures/run1\"\n"
        "overlay_autocompile_cmd = \"\"\noverlay_autocompile_cmd_tcc = \"tcc -c\"\noverlay_region_floor = 2147549184\n"
        "overlay_native_block = [\"80020000\"]\nidle_skip_store_counter_sites = [\"0x800F0000\"]\nturbo_loads = false\n");
    EXPECT_TRUE(c.debug_port_set);
    EXPECT_EQ(c.debug_port, 65535);
    EXPECT_EQ(c.controller, "dualshock");
    EXPECT_EQ(c.memcard_dir, "/project/cards");
    EXPECT_TRUE(c.memcard_dir_set);
    EXPECT_EQ(c.instant_max_per_frame, 4096u);
    EXPECT_EQ(c.overlay_capture_persist_dir, "captures/run1");
    EXPECT_FALSE(c.overlay_autocompile_cmd_set);
    EXPECT_TRUE(c.overlay_autocompile_cmd_tcc_set);
    EXPECT_EQ(c.overlay_region_floor, 0x80010000u);
    EXPECT_TRUE(c.overlay_region_floor_set);
    EXPECT_EQ(c.overlay_native_block, std::vector<uint32_t>{0x80020000u});
    EXPECT_EQ(c.idle_skip_store_counter_sites, std::vector<uint32_t>{0x800F0000u});
    EXPECT_TRUE(c.turbo_loads_set);
    EXPECT_FALSE(c.turbo_loads);
    EXPECT_EQ(parse("[runtime]\noverlay_region_floor = \"80010000\"\n").overlay_region_floor, 0x80010000u);
    EXPECT_EQ(parse("[runtime]\noverlay_region_floor = \"7FFFFF\"\n").overlay_region_floor, 0x7FFFFFu);
    EXPECT_EQ(parse("[runtime]\noverlay_capture_persist_dir = \"1:x\"\n").overlay_capture_persist_dir, "1:x");
}

TEST(RuntimeConfig, RuntimeRefusals) {
    const std::string floor = "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): ";
    expect_rows({
        {"[runtime]\ndebug_port = 65536\n", "[runtime] debug_port out of range (0..65535): 65536"},
        {"[runtime]\ndebug_port = -1\n", "[runtime] debug_port out of range (0..65535): -1"},
        {"[runtime]\ncontroller = \"Analog\"\n", "[runtime] controller must be 'digital' or 'dualshock', got 'analog'"},
        {"[runtime]\ninstant_max_per_frame = 0\n", "[runtime] instant_max_per_frame out of range (1..4096): 0"},
        {"[runtime]\noverlay_capture_persist_dir = \"/tmp/x\"\n", "runtime.overlay_capture_persist_dir must be project-relative"},
        {"[runtime]\noverlay_capture_persist_dir = \"\\\\x\"\n", "runtime.overlay_capture_persist_dir must be project-relative"},
        {"[runtime]\noverlay_capture_persist_dir = \"C:x\"\n", "runtime.overlay_capture_persist_dir must be project-relative"},
        {"[runtime]\noverlay_capture_persist_dir = \"a/../b\"\n", "runtime.overlay_capture_persist_dir must stay inside the project"},
        {"[runtime]\noverlay_capture_persist_dir = \"a\\\\..\"\n", "runtime.overlay_capture_persist_dir must stay inside the project"},
        {"[runtime]\noverlay_capture_persist_dir = \"a\\u0000b\"\n", "runtime.overlay_capture_persist_dir must not contain a NUL byte"},
        {"[runtime]\noverlay_capture_persist_dir = \"./a//b/..c\"\n", ""},
        {"[runtime]\noverlay_region_floor = 65535\n", floor + "0x0000FFFF"},
        {"[runtime]\noverlay_region_floor = \"800000\"\n", floor + "0x00800000"},
        {"[runtime]\noverlay_region_floor = 4294967296\n", floor + "4294967296"},
        {"[runtime]\noverlay_region_floor = \"zz12\"\n",
         "config field 'runtime.overlay_region_floor': expected hex string, got 'zz12' (no hexadecimal digits)"},
        {"[runtime]\noverlay_region_floor = 1.5\n", "*"},
        {"[runtime]\nfast_boot = 1\n", "*"},
    });
}

TEST(RuntimeConfig, WarmCdRoutes) {
    const std::string route = "[runtime.warm_cd_route]\narm_lba = 100\nlbas = [200, 300]\n";
    expect_rows({
        {route + "[[runtime.warm_cd_routes]]\narm_lba = 100\nlbas = [200]\n",
         "[[runtime.warm_cd_routes]] entry 0 duplicates route arm 100 / first LBA 200"},
        {route + "[[runtime.warm_cd_routes]]\narm_lba = 100\nlbas = [201]\n", ""},
        {"[runtime]\nwarm_cd_routes = []\n", "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
        {"[runtime]\nwarm_cd_routes = 5\n", "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
        {"[runtime]\nwarm_cd_routes = [1]\n", "[[runtime.warm_cd_routes]] entries must be tables"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 1\n", "[[runtime.warm_cd_routes]] entry 0 arm_lba and lbas are required"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 2147483648\nlbas = [1]\n", "[[runtime.warm_cd_routes]] entry 0 arm_lba out of range: 2147483648"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = []\n", "[[runtime.warm_cd_routes]] entry 0 lbas must contain 1..64 entries"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [-1]\n", "[[runtime.warm_cd_routes]] entry 0 LBA out of range: -1"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [1]\ninstant_max_per_frame = 4097\n",
         "[[runtime.warm_cd_routes]] entry 0 instant_max_per_frame out of range (1..4096): 4097"},
        {"[runtime.warm_cd_route]\narm_lba = 1\n", "[runtime.warm_cd_route] arm_lba and lbas are required"},
    });
    std::string seventeen, lbas65 = "[0";
    for (int i = 0; i < 17; ++i) seventeen += "[[runtime.warm_cd_routes]]\narm_lba = " + std::to_string(i) + "\nlbas = [1]\n";
    for (int i = 1; i < 65; ++i) lbas65 += ", " + std::to_string(i);
    expect_rows({
        {seventeen, "[[runtime.warm_cd_routes]] must contain 1..16 routes"},
        {"[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = " + lbas65 + "]\n", "[[runtime.warm_cd_routes]] entry 0 lbas must contain 1..64 entries"},
    });
    const RuntimeConfig c = parse(route + "[[runtime.warm_cd_routes]]\narm_lba = 5\nlbas = [7, 6]\ninstant_max_per_frame = 8\n");
    ASSERT_EQ(c.warm_cd_routes.size(), 2u);
    EXPECT_EQ(c.warm_cd_routes[0].instant_max_per_frame, 32u);
    EXPECT_EQ(c.warm_cd_routes[1].lbas, (std::vector<uint32_t>{7, 6}));
    EXPECT_EQ(c.warm_cd_routes[1].instant_max_per_frame, 8u);
}

TEST(RuntimeConfig, WarmCdRouteDeprecationWarningGoesToStandardError) {
    testing::internal::CaptureStderr();
    parse("[runtime.warm_cd_route]\narm_lba = 1\nlbas = [2]\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n");
}

TEST(RuntimeConfig, Timing) {
    const RuntimeConfig c = parse(
        "[tembrel_timing]\nmode = \"Easy\"\nextra_early = 60\n[timing]\nguest_cycle_scale = 64\nguest_cycle_scale_gated = true\n"
        "guest_cycle_scale_gate = {addr = 2148466688, value = 1}\n");
    EXPECT_TRUE(c.tembrel_timing_set);
    EXPECT_EQ(c.tembrel_mode, "easy");
    EXPECT_EQ(c.extra_early, 60u);
    EXPECT_EQ(c.guest_cycle_scale, 64u);
    ASSERT_EQ(c.guest_cycle_scale_gate.size(), 1u);
    EXPECT_EQ(c.guest_cycle_scale_gate[0].addr, 0x800F0000u);
    EXPECT_EQ(c.guest_cycle_scale_gate[0].size, 4u);
    EXPECT_EQ(c.guest_cycle_scale_gate[0].mask, 0xFFFFFFFFu);
    EXPECT_TRUE(parse("[tembrel_timing]\n").tembrel_timing_set);
    EXPECT_TRUE(parse("[timing]\nguest_cycle_scale_gate = []\n").guest_cycle_scale_gate.empty());

    const std::string gate = "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4";
    std::string nine = "[timing]\nguest_cycle_scale_gate = [";
    for (int i = 0; i < 9; ++i) nine += std::string(i ? ", " : "") + "{addr = 0, value = 0}";
    expect_rows({
        {"[timing]\nguest_cycle_scale = 0\n", "[timing] guest_cycle_scale must be 1..64"},
        {"[timing]\nguest_cycle_scale = 65\n", "[timing] guest_cycle_scale must be 1..64"},
        {"[timing]\nguest_cycle_scale = -1\n", "[timing] guest_cycle_scale must be 1..64"},
        {"[tembrel_timing]\nextra_early = 61\n", "[tembrel_timing] extra_early out of range (0..60): 61"},
        {"[tembrel_timing]\nextra_late = -1\n", "[tembrel_timing] extra_late out of range (0..60): -1"},
        {nine + "]\n", "[timing] guest_cycle_scale_gate: at most 8 predicates"},
        {"[timing]\nguest_cycle_scale_gate = {addr = 2148466690, value = 1}\n", gate},
        {"[timing]\nguest_cycle_scale_gate = {addr = 2148466690, value = 1, size = 2}\n", ""},
        {"[timing]\nguest_cycle_scale_gate = {addr = 8388608, value = 1, size = 1}\n", gate},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0, value = 1, size = 3}\n", gate},
        {"[timing]\nguest_cycle_scale_gate = {addr = 4294967296, value = 1}\n", "[timing] guest_cycle_scale_gate: addr must be 0..0xFFFFFFFF"},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0, value = 1, mask = -1}\n", "[timing] guest_cycle_scale_gate: mask must be 0..0xFFFFFFFF"},
        {"[timing]\nguest_cycle_scale_gate = {addr = 0}\n", "*"},
        {"[timing]\nguest_cycle_scale_gate = [1]\n", "*"},
    });
}

TEST(RuntimeConfig, VideoValues) {
    const struct { std::string toml; int32_t internal; } resolutions[] = {
        {"\"4X\"", -104}, {"\"32x\"", -132}, {"\"1080P\"", 1080}, {"\"Native\"", 1}, {"\"720\"", 720}, {"720", 720},
        {"\"0720\"", 720}, {"8640", 8640}, {"\"auto\"", -2}, {"\"display\"", -1}, {"\"4k\"", 2160}, {"\"8K\"", 4320},
    };
    for (const auto& r : resolutions) {
        EXPECT_EQ(parse("[video]\ninternal_resolution = " + r.toml + "\n").internal_resolution, r.internal) << r.toml;
    }
    EXPECT_EQ(parse("[video]\ndynamic_resolution_min = \"display\"\n").dynamic_resolution_min, -1);
    const struct { std::string toml; int32_t thousandths; } supersamples[] = {
        {"1.5", 1500}, {"1.0004", 1000}, {"1.0005", 1001}, {"4", 4000}, {"1", 1000}};
    for (const auto& s : supersamples) {
        EXPECT_EQ(parse("[video]\nsupersample = " + s.toml + "\n").supersample, s.thousandths) << s.toml;
    }
    EXPECT_FLOAT_EQ(parse("[video]\nbloom = 2\n").bloom, 2.0f);
    EXPECT_DOUBLE_EQ(parse("[video]\nscanline_strength = 3.0\n").scanline_strength, 1.0);
    EXPECT_DOUBLE_EQ(parse("[video]\nscanline_strength = -1\n").scanline_strength, 0.0);
    EXPECT_EQ(parse("[video]\ndithering = \"scaled\"\n").dithering, 1);
    EXPECT_EQ(parse("[video]\nvsync = \"vsync\"\n").vsync, 1);
    EXPECT_EQ(parse("[video]\nvsync = \"immediate\"\n").vsync, 0);
    EXPECT_EQ(parse("[video]\nvsync = \"adaptive\"\n").vsync, -1);
    EXPECT_EQ(parse("[video]\ntexture_filtering = \"xbr\"\n").texture_filtering, 3);
    EXPECT_EQ(parse("[video]\nfmv_skip_no_xa_hold = 4294967300\n").fmv_skip_no_xa_hold, 4u);
    EXPECT_EQ(parse("[video]\nframe_interpolation_fps = 90\n").frame_interpolation_fps, 90);
    EXPECT_EQ(parse("[video]\nanisotropic_filtering = 4294967312\n").anisotropic_filtering, 16);
    EXPECT_EQ(parse("[video]\npost_shader = \"shaders/crt.glsl\"\n").post_shader, "/project/shaders/crt.glsl");
    EXPECT_EQ(parse("[video]\npost_shader = \"\"\n").post_shader, "");
    const RuntimeConfig wide = parse("[video]\naspect_ratio = \"16:9\"\npgxp_tolerance = 1\nrenderer = \"vulkan\"\n");
    EXPECT_EQ(wide.aspect_ratio_w, 16);
    EXPECT_EQ(wide.aspect_ratio_h, 9);
    EXPECT_DOUBLE_EQ(wide.pgxp_tolerance, 1.0);
    EXPECT_TRUE(wide.pgxp_tolerance_set);
    EXPECT_EQ(wide.renderer, 2);
}

TEST(RuntimeConfig, VideoRefusals) {
    const std::string ir =
        "[video] internal_resolution must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, auto, or a number of lines";
    const std::string aspect =
        "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", \"16:9\"): ";
    expect_rows({
        {"[video]\ninternal_resolution = 1\n", ir},
        {"[video]\ninternal_resolution = \"1\"\n", ir},
        {"[video]\ninternal_resolution = 8641\n", ir},
        {"[video]\ninternal_resolution = \"99999999999999999999\"\n", ir},
        {"[video]\ninternal_resolution = 2.0\n", ir},
        {"[video]\ninternal_resolution = \"\"\n", ir},
        {"[video]\ninternal_resolution = \"33x\"\n", ir},
        {"[video]\ndynamic_resolution_min = \"auto\"\n",
         "[video] dynamic_resolution_min must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number of lines"},
        {"[video]\nsupersample = 0.99\n", "[video] supersample out of range (1.0..4.0): 0.99"},
        {"[video]\nsupersample = 4.01\n", "[video] supersample out of range (1.0..4.0): 4.01"},
        {"[video]\nsupersample = nan\n", "[video] supersample out of range (1.0..4.0): nan"},
        {"[video]\nbloom = -0.1\n", "[video] bloom out of range (0.0..2.0): -0.1"},
        {"[video]\ndithering = \"Fine\"\n", "[video] dithering must be \"on\", \"fine\" or \"off\": Fine"},
        {"[video]\nframe_interpolation_fps = 60\n", "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
        {"[video]\nframe_interpolation_fps = -5\n", "[video] frame_interpolation_fps must be 0 (display) or >= 90"},
        {"[video]\nfmv_skip_no_xa_hold = 3\n", "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"},
        {"[video]\nfmv_skip_no_xa_hold = 3601\n", "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"},
        {"[video]\naspect_ratio = \"5:4\"\n", aspect + "5:4"},
        {"[video]\naspect_ratio = \"33:9\"\n", aspect + "33:9"},
        {"[video]\naspect_ratio = \"100:75\"\n", aspect + "100:75"},
        {"[video]\naspect_ratio = \"16:\"\n", aspect + "16:"},
        {"[video]\naspect_ratio = \":9\"\n", aspect + ":9"},
        {"[video]\naspect_ratio = \"169\"\n", aspect + "169"},
        {"[video]\naspect_ratio = \"32:9\"\n", ""},
        {"[video]\npgxp_seam = \"medium\"\n", "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\""},
        {"[video]\ncrt_filter = \"lcd\"\n", "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": lcd"},
        {"[video]\nvsync = \"ON\"\n", "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": ON"},
        {"[video]\nframe_generation_method = \"x\"\n", "[video] frame_generation_method must be \"redraw\"|\"reprojection\": x"},
        {"[video]\nrenderer = \"OpenGL\"\n", "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": OpenGL"},
        {"[video]\nfmv_filter = \"linear\"\n", "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": linear"},
        {"[video]\nanisotropic_filtering = 17\n", "[video] anisotropic_filtering must be 1..16: 17"},
        {"[video]\nmatch_display_max_lines = 239\n", "[video] match_display_max_lines must be 0 (no cap) or 240..8640: 239"},
        {"[video]\nmatch_display_max_lines = 0\n", ""},
        {"[video]\nwindow_width = 639\n", "[video] window_width out of range (640..7680): 639"},
        {"[video]\nsupersampling = 33\n", "[video] supersampling out of range (1..32): 33"},
        {"[video]\nresolution_reference_lines = 119\n", "[video] resolution_reference_lines out of range (120..1024): 119"},
        {"[video]\npgxp_tolerance = \"high\"\n", "*"},
    });
}

TEST(RuntimeConfig, AspectRatioAndMovieFilterReaders) {
    int w = 7, h = 7;
    EXPECT_FALSE(PSXZorvV4::parse_aspect_ratio("16:9x", w, h));
    EXPECT_FALSE(PSXZorvV4::parse_aspect_ratio("99999999999:9", w, h));
    EXPECT_EQ(w, 7);
    EXPECT_TRUE(PSXZorvV4::parse_aspect_ratio(" +4:3", w, h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    int code = 9;
    EXPECT_FALSE(PSXZorvV4::video_fmv_filter_parse("Sharp", code));
    EXPECT_EQ(code, 9);
    EXPECT_TRUE(PSXZorvV4::video_fmv_filter_parse("bicubic", code));
    EXPECT_EQ(code, 3);
}

TEST(RuntimeConfig, LauncherAudioController) {
    const RuntimeConfig c = parse(
        "[launcher]\nquick_controls = true\n[audio]\nbuffer_ms = 30\nspu_hq = true\n"
        "[controller]\ndefault_analog = false\np1_mode = \"analog\"\np1_device = \"\"\np2_device = \"pad\"\n"
        "deadzone = 32767\nmultitap_port = 2\nmultitap = false\ndirect_shortcut = \"rewind\"\ndirect_shortcut_button = \"l3\"\n");
    EXPECT_TRUE(c.quick_controls);
    EXPECT_EQ(c.buffer_ms, 30u);
    EXPECT_EQ(c.p1_pad_mode, 1);
    EXPECT_EQ(c.p2_pad_mode, 2);
    EXPECT_TRUE(c.pad_mode_set);
    EXPECT_FALSE(c.p1_device_set);
    EXPECT_TRUE(c.p2_device_set);
    EXPECT_EQ(c.deadzone, 32767u);
    EXPECT_EQ(c.multitap_port, 2u);
    EXPECT_TRUE(c.multitap_set);
    EXPECT_FALSE(c.multitap);
    EXPECT_EQ(c.direct_shortcut_button, "l3");
    const RuntimeConfig words = parse("[controller]\ndefault_mode = \"DIGITAL\"\n");
    EXPECT_EQ(words.p1_pad_mode, 2);
    EXPECT_EQ(words.p2_pad_mode, 2);
    EXPECT_EQ(parse("[controller]\ndefault_mode = \"negcon\"\n").p1_pad_mode, 1);
    EXPECT_EQ(parse("[controller]\ndirect_shortcut_button = \"x\"\n").direct_shortcut_button, "");
    expect_rows({
        {"[audio]\nbuffer_ms = 29\n", "[audio] buffer_ms out of range (30..500): 29"},
        {"[audio]\nbuffer_ms = 501\n", "[audio] buffer_ms out of range (30..500): 501"},
        {"[audio]\nbuffer_ms = 500\n", ""},
        {"[controller]\np2_mode = \"hybrid\"\n",
         "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml value. "
         "Use \"analog\" or \"digital\" here."},
        {"[controller]\ndeadzone = 32768\n", "[controller] deadzone out of range (0..32767): 32768"},
        {"[controller]\nanti_deadzone = -1\n", "[controller] anti_deadzone out of range (0..32767): -1"},
        {"[controller]\nmultitap_port = 0\n", "[controller] multitap_port must be 1 or 2, got 0"},
        {"[controller]\nmultitap_port = 3\n", "[controller] multitap_port must be 1 or 2, got 3"},
        {"[controller]\ndirect_shortcut = \"rewind\"\n", "[controller] direct_shortcut needs direct_shortcut_button"},
        {"[controller]\ndirect_shortcut = \"Rewind\"\n",
         "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got 'Rewind'"},
    });
}

}  // namespace

}  // namespace runtime_config_test
