// Video-side commands through the command table: VRAM reads, GPU state, screenshots of pictures
// the GPU drew from GP0 packets in 15- and 24-bit display modes, the front end's images, the host
// pause and plugin commands, and the error reply of every command for missing or wrong fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug/commands/video/captures.h"
#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/commands/video/display_ring.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/host_timing_services.h"
#include "debug/server/output_folders.h"
#include "debug/png_decode.h"
#include "debug/server/video_services.h"
#include "devices/input/host_pause.h"
#include "devices/power_on.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gpu_registers.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "guest/guest.h"
#include "guest/video/rects.h"
#include "mods/runtime/mod_counters.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "state/netplay.h"

namespace video_commands_test {

namespace fs = std::filesystem;

namespace {

struct Rect {
    int x, y, w, h;
    uint8_t r, g, b;
};

// Enables a 320 x 240 display at VRAM (0, 0) in the given depth, with drawing allowed everywhere.
void show_display(bool depth24) {
    gpu_reset_state(1);
    gpu_write_gp1(depth24 ? 0x08000011 : 0x08000001);
    gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260u);
    gpu_write_gp1(0x07000000 | 256u << 10 | 16u);
    gpu_write_gp1(0x05000000);
    gpu_write_gp1(0x03000000);
    gpu_write_gp0(0xE3000000);
    gpu_write_gp0(0xE4000000 | 511u << 10 | 1023u);
    gpu_write_gp0(0xE5000000);
}

uint32_t colour(const Rect& r) { return uint32_t(r.b) << 16 | uint32_t(r.g) << 8 | r.r; }

// GP0(02h) fills (x a multiple of 16) and GP0(60h) flat rectangles.
void fill(const Rect& r) {
    gpu_write_gp0(0x02000000 | colour(r));
    gpu_write_gp0(uint32_t(r.y) << 16 | uint32_t(r.x));
    gpu_write_gp0(uint32_t(r.h) << 16 | uint32_t(r.w));
}

void flat(const Rect& r) {
    gpu_write_gp0(0x60000000 | colour(r));
    gpu_write_gp0(uint32_t(r.y) << 16 | uint32_t(r.x));
    gpu_write_gp0(uint32_t(r.h) << 16 | uint32_t(r.w));
}

bool inside(const Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// 5-bit channels widened to 8 bits the way the display does.
uint8_t five_bits(uint8_t c) { return uint8_t((c >> 3) << 3 | (c >> 5)); }

// A 320 x 240 picture against the rectangles (a later one over an earlier), black elsewhere; with
// `five_bit` the picture holds each channel at the 5 bits VRAM keeps of it.
void expect_rects(const DecodedImage& image, const std::vector<Rect>& rects, bool five_bit) {
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t want[3] = {0, 0, 0};
            for (const Rect& r : rects) {
                if (inside(r, x, y)) want[0] = r.r, want[1] = r.g, want[2] = r.b;
            }
            if (five_bit) {
                for (uint8_t& c : want) c = five_bits(c);
            }
            const uint8_t* px = &image.rgb[size_t(y * 320 + x) * 3];
            ASSERT_TRUE(px[0] == want[0] && px[1] == want[1] && px[2] == want[2])
                << x << "," << y << ": " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
        }
    }
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DebugVideoCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        // Other tests' mod runs leave counters of their own (a failed resident-pack preparation).
        PSXZorvV4::mod_counters_clear_for_tests();
        debug_set_output_folders(shots_.path().string().c_str(), diag_.path().string().c_str());
        debug_set_video_services(nullptr);
    }
    void TearDown() override {
        reset_debug_commands();
        debug_set_video_services(nullptr);
        debug_set_host_timing_services(nullptr);
        debug_server_set_cpu(nullptr);
        while (psx_host_pause_depth() > 0) psx_host_pause_pop();
        psx::mod_command_registry().clear();
        PSXZorvV4::mod_counters_clear_for_tests();
        gpu_reset_state(1);
    }
    std::string shot(const char* name) const { return (shots_.path() / name).string(); }
    testsupport::ScratchDir shots_{"video_shots"};
    testsupport::ScratchDir diag_{"video_diag"};
};

TEST_F(DebugVideoCommands, VramPeekReadsTheGpusVram) {
    show_display(false);
    fill({16, 8, 32, 4, 0xFF, 0x00, 0x00});
    flat({40, 9, 5, 2, 0x00, 0xFF, 0x00});
    gpu_get_vram_ptr()[1020] = 0x1234;
    const std::string reply = run_debug_request(R"({"cmd":"vram_peek","x":14,"y":8,"w":40,"h":4,"id":2})");
    std::string hex;
    char digits[8];
    for (uint32_t y = 8; y < 12; ++y) {
        for (uint32_t x = 14; x < 54; ++x) {
            std::snprintf(digits, sizeof digits, "%04x", gpu_vram_peek(x, y));
            hex += digits;
        }
    }
    EXPECT_EQ(reply, "{\"id\":2,\"ok\":true,\"x\":14,\"y\":8,\"w\":40,\"h\":4,\"hex\":\"" + hex + "\"}\n");
    EXPECT_EQ(gpu_vram_peek(16, 8), 0x001F);    // the fill reached VRAM
    EXPECT_EQ(gpu_vram_peek(40, 9), 0x03E0);    // and so did the rectangle
    EXPECT_EQ(gpu_vram_peek(15, 8), 0x0000);

    // Past the right edge the pixels read 0; sizes are clamped to 1..128.
    EXPECT_EQ(run_debug_request(R"({"cmd":"vram_peek","x":1020,"y":0})"),
              "{\"id\":0,\"ok\":true,\"x\":1020,\"y\":0,\"w\":8,\"h\":1,\"hex\":\"1234000000000000" "0000000000000000\"}\n");
    const std::string clamped = run_debug_request(R"({"cmd":"vram_peek","w":500,"h":0})");
    EXPECT_NE(clamped.find("\"w\":128,\"h\":1,\"hex\":\""), std::string::npos) << clamped;
    EXPECT_EQ(clamped.size(), clamped.find("\"hex\":\"") + 7 + 128 * 4 + 3);
}

TEST_F(DebugVideoCommands, GpuStateReportsTheDisplayAndRegisters) {
    show_display(false);
    fill({0, 0, 16, 16, 0x10, 0x20, 0x30});
    const std::string reply = run_debug_request(R"({"cmd":"gpu_state","id":7})");
    char gpustat[40];
    std::snprintf(gpustat, sizeof gpustat, "\"gpustat\":\"0x%08X\"", gpu_read_gpustat());
    for (const std::string& member : std::vector<std::string>
         {"{\"id\":7,\"ok\":true,\"display_x\":0,\"display_y\":0,\"width\":320,\"height\":240,", "\"depth\":15,",
          "\"depth24\":0,\"disabled\":0,\"h_display\":[", gpustat, "\"draw_area\":[0,0,1023,511],\"draw_offset\":[0,0]",
          "\"vertical_split\":{\"active\":", "\"ws\":{\"configured\":", "\"auto_ui\":{", "\"aspect_cone\":{",
          "\"terrain_angle\":{", "\"backdrop\":{", "\"short_frames\":"}) {
        EXPECT_NE(reply.find(member), std::string::npos) << member << "\n" << reply;
    }
    EXPECT_EQ(reply.substr(reply.size() - 4), "}}}\n");
    show_display(true);
    EXPECT_NE(run_debug_request("gpu_state").find("\"depth\":24,\"depth24\":1"), std::string::npos);
}

// Rectangles drawn by the GPU come back at their places in the console-resolution PNG.
TEST_F(DebugVideoCommands, Screenshot15BitHoldsTheDrawnRectangles) {
    show_display(false);
    const std::vector<Rect> rects = {
        {16, 16, 32, 16, 0xFF, 0x00, 0x00},
        {100, 50, 20, 10, 0x00, 0xFF, 0x00},
        {0, 200, 16, 8, 0x00, 0x00, 0xFF},
        {300, 230, 20, 10, 0x80, 0x40, 0xF8},
    };
    fill(rects[0]);
    flat(rects[1]);
    fill(rects[2]);
    flat(rects[3]);
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot_file","path":"r15.png","id":1})"),
              "{\"id\":1,\"ok\":true,\"path\":\"" + shot("r15.png") + "\",\"width\":320,\"height\":240}\n");
    const DecodedImage image = decode_png(shot("r15.png"));
    ASSERT_NO_FATAL_FAILURE(expect_rects(image, rects, true));
    // The internal-resolution shot on the software renderer renders at scale 1: the same picture.
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot_hires","path":"h15.png"})"),
              "{\"id\":0,\"ok\":true,\"path\":\"" + shot("h15.png") +
                  "\",\"width\":320,\"height\":240,\"scale\":1}\n");
    EXPECT_EQ(decode_png(shot("h15.png")).rgb, image.rgb);
    // Without a path the default name is used.
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot_file"})"),
              "{\"id\":0,\"ok\":true,\"path\":\"" + shot("psx_screenshot.png") + "\",\"width\":320,\"height\":240}\n");
}

// In 24-bit mode every three bytes of a VRAM row are one pixel, red first.
TEST_F(DebugVideoCommands, Screenshot24BitHoldsTheWrittenPixels) {
    show_display(true);
    const std::vector<Rect> rects = {{40, 20, 20, 10, 10, 200, 30}, {0, 0, 3, 2, 255, 1, 128}};
    auto* bytes = reinterpret_cast<uint8_t*>(gpu_get_vram_ptr());
    for (const Rect& r : rects) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                uint8_t* px = bytes + size_t(y) * 2048 + size_t(x) * 3;
                px[0] = r.r, px[1] = r.g, px[2] = r.b;
            }
        }
    }
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot_file","path":"r24.png"})"),
              "{\"id\":0,\"ok\":true,\"path\":\"" + shot("r24.png") + "\",\"width\":320,\"height\":240}\n");
    ASSERT_NO_FATAL_FAILURE(expect_rects(decode_png(shot("r24.png")), rects, false));
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot_hires","path":"h24.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"24bpp scanout (unsupported)\"}\n");
    EXPECT_FALSE(fs::exists(shot("h24.png")));
}

TEST_F(DebugVideoCommands, DumpBufferWritesAFixedWindowThatWrapsVram) {
    show_display(false);
    fill({0, 40, 16, 1, 0xFF, 0x00, 0x00});   // row 40 = 552 mod 512: the last row of a window at 313
    fill({496, 313, 16, 1, 0x00, 0xFF, 0x00});  // the window's first row, right edge
    EXPECT_EQ(run_debug_request(R"({"cmd":"dump_buffer","y":313,"path":"buf.png"})"),
              "{\"id\":0,\"ok\":true,\"path\":\"" + shot("buf.png") + "\",\"y\":313}\n");
    const DecodedImage image = decode_png(shot("buf.png"));
    ASSERT_EQ(image.width, 512u);
    ASSERT_EQ(image.height, 240u);
    const auto at = [&](int x, int y) { return &image.rgb[size_t(y * 512 + x) * 3]; };
    EXPECT_EQ(at(0, 239)[0], 255);
    EXPECT_EQ(at(511, 0)[1], 255);
    EXPECT_EQ(at(0, 0)[0] + at(0, 0)[1] + at(0, 0)[2], 0);
    EXPECT_EQ(run_debug_request(R"({"cmd":"dump_buffer"})"),
              "{\"id\":0,\"ok\":true,\"path\":\"" + shot("psx_buffer.png") + "\",\"y\":0}\n");
}

TEST_F(DebugVideoCommands, DisplayRingAuxWritesTheKeptVramRaw) {
    testsupport::ScopedEnv ring("PSX_DISPLAY_RING", "1");
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    debug_frame_records_allocate();
    show_display(false);
    fill({32, 4, 16, 2, 0x00, 0x00, 0xFF});
    const std::vector<uint16_t> kept(gpu_get_vram_ptr(), gpu_get_vram_ptr() + 1024 * 512);
    debug_server_record_frame(0);
    gpu_get_vram_ptr()[0] = 0x7FFF;  // after the frame was kept
    const std::string file = (diag_.path() / "vram.bin").string();
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_aux","frame":0,"path":"vram.bin"})"),
              "{\"id\":0,\"ok\":true,\"frame\":0,\"path\":\"" + file + "\",\"vram_words\":524288}\n");
    const std::string raw = read_file(file);
    ASSERT_EQ(raw.size(), kept.size() * 2);
    EXPECT_EQ(std::memcmp(raw.data(), kept.data(), raw.size()), 0);
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_aux","frame":1,"path":"v.bin"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"frame not in display ring\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_aux","frame":0,"path":"../v.bin"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"path outside the output folder\"}\n");
}

TEST_F(DebugVideoCommands, WideCommandsWithoutAWideSurfaceRefuse) {
    show_display(false);
    EXPECT_EQ(run_debug_request(R"({"cmd":"wide_full","path":"w.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"no wide surface (SW backend? native-wide engaged?)\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"wide_shot","path":"w.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"native-wide not engaged (extra=0; need a wide game frame)\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot_wide_hires","path":"w.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"no wide surface (native-wide not engaged?)\"}\n");
    gpu_write_gp1(0x03000001);
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot_wide_hires","path":"w.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"display disabled\"}\n");
    EXPECT_FALSE(fs::exists(shot("w.png")));
}

int huge_scale() { return 60; }

TEST_F(DebugVideoCommands, WideHiresRefusesASurfaceOverTheLimit) {
    show_display(false);
    // 60 x 60 x 320 x 240 pixels: over the 256 Mi-pixel limit, refused before anything is allocated.
    GpuBackend huge = SW_BACKEND;
    huge.scale = huge_scale;
    gr_install_table(&huge, GR_BACKEND_SOFTWARE);
    const std::string reply = run_debug_request(R"({"cmd":"screenshot_wide_hires","path":"w.png"})");
    gr_install_table(nullptr, 0);
    EXPECT_EQ(reply, "{\"id\":0,\"ok\":false,\"error\":\"wide surface too large\"}\n");
    EXPECT_FALSE(fs::exists(shot("w.png")));
}

// Front-end images through registered services.
const uint32_t kOsd[2 * 3] = {0xFF102030, 0x00405060, 0xFFFFFFFF, 0, 0x12345678, 0xFF000000};
int osd_image(const uint32_t** pixels, int* width, int* height) {
    *pixels = kOsd;
    *width = 3;
    *height = 2;
    return 1;
}
int closed_image(const uint32_t**, int*, int*) { return 0; }
int g_shot_requests = 0;
int accept_shot(const char*) { return ++g_shot_requests, 1; }
uint32_t shot_seq() { return 5; }
int shot_ok() { return 1; }

TEST_F(DebugVideoCommands, FrontEndImagesAndPresentShots) {
    // Absent services answer as absent.
    EXPECT_EQ(run_debug_request(R"({"cmd":"host_osd_shot","path":"osd.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"no host OSD text image\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_image","panel":"rewind","path":"o.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"overlay is not open\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"present_shot"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"present_shot unavailable (headless, or the Vulkan backend which "
              "has no present readback)\"}\n");
    EXPECT_EQ(run_debug_request("present_shot_seq"), "{\"id\":0,\"ok\":true,\"seq\":0,\"wrote\":0}\n");

    const DebugVideoServices services = {accept_shot, shot_seq, shot_ok, osd_image, osd_image, closed_image};
    debug_set_video_services(&services);
    EXPECT_EQ(run_debug_request(R"({"cmd":"host_osd_shot","path":"osd.png"})"),
              "{\"id\":0,\"ok\":true,\"width\":3,\"height\":2}\n");
    const DecodedImage osd = decode_png(shot("osd.png"));
    EXPECT_EQ(osd.rgb, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x34,
                                              0x56, 0x78, 0, 0, 0}));
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_image","panel":"save_states","path":"menu.png"})"),
              "{\"id\":0,\"ok\":true,\"width\":3,\"height\":2}\n");
    EXPECT_EQ(decode_png(shot("menu.png")).rgb, osd.rgb);
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_image","panel":"rewind","path":"o.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"overlay is not open\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_image","panel":"save_states","path":"/etc/o.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"path outside the output folder\"}\n");
    g_shot_requests = 0;
    EXPECT_EQ(run_debug_request(R"({"cmd":"present_shot","path":"p.png"})"),
              "{\"id\":0,\"ok\":true,\"path\":\"" + shot("p.png") + "\",\"staged\":true,\"seq\":5}\n");
    EXPECT_EQ(g_shot_requests, 1);
    EXPECT_EQ(run_debug_request(R"({"cmd":"present_shot","path":"../p.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"path outside the output folder\"}\n");
    EXPECT_EQ(g_shot_requests, 1);
    EXPECT_EQ(run_debug_request("present_shot_seq"), "{\"id\":0,\"ok\":true,\"seq\":5,\"wrote\":1}\n");
}

TEST_F(DebugVideoCommands, HostPauseStacksDebugReasons) {
    const struct {
        const char* line;
        const char* reply;
    } steps[] = {
        {R"({"cmd":"host_pause","on":1})", "{\"id\":0,\"ok\":true,\"depth\":1}\n"},
        {R"({"cmd":"host_pause","on":1})", "{\"id\":0,\"ok\":true,\"depth\":2}\n"},
        {R"({"cmd":"host_pause","on":7})", "{\"id\":0,\"ok\":true,\"depth\":2}\n"},
        {R"({"cmd":"host_pause"})", "{\"id\":0,\"ok\":true,\"depth\":2}\n"},
        {R"({"cmd":"host_pause","on":0})", "{\"id\":0,\"ok\":true,\"depth\":1}\n"},
    };
    for (const auto& step : steps) EXPECT_EQ(run_debug_request(step.line), step.reply) << step.line;
    EXPECT_STREQ(psx_host_pause_reason(), "debug");
    for (int i = 0; i < 7; ++i) run_debug_request(R"({"cmd":"host_pause","on":1})");
    EXPECT_EQ(run_debug_request(R"({"cmd":"host_pause","on":1})"), "{\"id\":0,\"ok\":false,\"depth\":8}\n");
}

int two_lines(const char* args, char* out, int size) {
    std::snprintf(out, size_t(size), "line \"%s\"\nsecond\\", args);
    return 3;
}
int refuse(const char*, char*, int) { return -1; }

TEST_F(DebugVideoCommands, ModCommandsCountersAndStatus) {
    psx_mod_register_command("echo", two_lines);
    psx_mod_register_command("refuse", refuse);
    EXPECT_EQ(run_debug_request(R"({"cmd":"mod_cmd","name":"echo","args":"hi"})"),
              "{\"id\":0,\"ok\":true,\"result\":3,\"reply\":\"line \\\"hi\\\"\\nsecond\\\\\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"mod_cmd","name":"refuse"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"unknown mod command\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"mod_cmd","name":"none"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"unknown mod command\"}\n");
    psx_mod_counter_add("hits\"x", 3);
    const std::string counters = run_debug_request("mod_counters");
    EXPECT_NE(counters.find("\"counters\":[{\"name\":\"hitsx\",\"count\":3,"), std::string::npos) << counters;
    EXPECT_NE(counters.find("],\"overflow\":0}"), std::string::npos) << counters;
    EXPECT_EQ(run_debug_request("netplay_status"),
              "{\"id\":0,\"ok\":true,\"active\":0,\"host\":0,\"rollback\":0,\"architecture\":\"off\","
              "\"max_players\":0,\"players\":0,\"tick\":0,\"resolved_through\":0,\"stall\":\"off\",\"remote_lead\":0,"
              "\"desync\":0,\"desync_tick\":0,\"local_hash\":0,\"remote_hash\":0}\n");
    // The reply is the netplay layer's own answer: a session it reports shows.
    PsxNetplayTestSession session{};
    session.active = 1;
    session.local_port = -1;
    psx_netplay_set_session_for_test(&session);
    const std::string live = run_debug_request("netplay_status");
    psx_netplay_set_session_for_test(nullptr);
    EXPECT_NE(live.find("\"active\":1,"), std::string::npos) << live;
}

TEST_F(DebugVideoCommands, CaptureMarkOpsAndTheGpuTimeline) {
    const std::string status = run_debug_request(R"({"cmd":"capture_mark"})");
    EXPECT_NE(status.find("{\"id\":0,\"ok\":true,\"frozen\":0,"), std::string::npos) << status;
    EXPECT_NE(run_debug_request(R"({"cmd":"capture_mark","op":"mark"})").find("\"frozen\":1,"), std::string::npos);
    const uint32_t count = debug_capture_mark_count();
    run_debug_request(R"({"cmd":"capture_mark","op":"mark"})");
    EXPECT_EQ(debug_capture_mark_count(), count);
    EXPECT_NE(run_debug_request(R"({"cmd":"capture_mark","op":"release"})").find("\"frozen\":0,"),
              std::string::npos);
    EXPECT_FALSE(debug_capture_mark_frozen());
    // Other tests leave events at frame 0; frames 10..12 hold none.
    const std::string timeline = run_debug_request(R"({"cmd":"gpu_timeline","from":10,"to":12})");
    EXPECT_EQ(timeline.rfind("{\"id\":0,\"ok\":true,\"total\":", 0), 0u);
    EXPECT_NE(timeline.find("\"events\":[],\"truncated\":false}\n"), std::string::npos);
    // A negative start is taken as frame 0.
    gpu_timeline_note(1, 0x11, 0x22);
    const std::string events = run_debug_request(R"({"cmd":"gpu_timeline","from":-3,"to":0})");
    EXPECT_NE(events.find("\"events\":[["), std::string::npos);
    EXPECT_NE(events.find(",\"truncated\":"), std::string::npos);
}

// Every command with a missing or wrong-typed field answers with an error line.
TEST_F(DebugVideoCommands, MissingOrWrongFieldsGiveErrors) {
    show_display(false);
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {R"({"cmd":"host_osd_shot"})", "need path"},
        {R"({"cmd":"overlay_image","path":"o.png"})", "panel and path required"},
        {R"({"cmd":"overlay_image","panel":"rewind"})", "panel and path required"},
        {R"({"cmd":"overlay_image","panel":7,"path":"o.png"})", "panel must be save_states or rewind"},
        {R"({"cmd":"overlay_image","panel":"menu","path":"o.png"})", "panel must be save_states or rewind"},
        {R"({"cmd":"display_ring_get","path":"x.png"})", "missing frame"},
        {R"({"cmd":"display_ring_get","frame":"x","path":"x.png"})", "missing frame"},
        {R"({"cmd":"display_ring_aux","frame":-1,"path":"x.bin"})", "missing frame"},
        {R"({"cmd":"display_ring_aux","frame":0})", "missing path"},
        {R"({"cmd":"mod_cmd"})", "name required"},
        {R"({"cmd":"capture_mark","op":"freeze"})", "op must be status|mark|release"},
        {R"({"cmd":"gpu_timeline","from":10,"to":5})", "to < from"},
        {R"({"cmd":"screenshot_file","path":"a\\b.png"})", "bad file name"},
        {R"({"cmd":"screenshot_hires","path":"../x.png"})", "path outside the output folder"},
        {R"({"cmd":"dump_buffer","path":"sub/"})", "missing file name"},
        {R"({"cmd":"wide_full","path":"/x.png"})", "path outside the output folder"},
        {R"({"cmd":"wide_shot","path":"../w.png"})", "path outside the output folder"},
        {R"({"cmd":"screenshot_wide_hires","path":"../w.png"})", "path outside the output folder"},
        {R"({"cmd":"present_shot","path":"../p.png"})", "path outside the output folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_debug_request(c.line), std::string("{\"id\":0,\"ok\":false,\"error\":\"") + c.error + "\"}\n")
            << c.line;
    }
    EXPECT_TRUE(fs::is_empty(shots_.path()));
}

}  // namespace

namespace {

// A frame-stamp ring of 5 stamps where stamp 2 is being written, and two presented images.
uint64_t stamp_total() { return 5; }
int stamp_get(uint64_t n, uint32_t* frame, uint64_t* time, uint32_t* a, uint32_t* b, uint32_t* faults,
              uint32_t* disk_in) {
    if (n == 2 || n >= 5) return 0;
    *frame = uint32_t(100 + n), *time = 1000 * n, *a = uint32_t(n), *b = 0, *faults = 7, *disk_in = 9;
    return 1;
}
uint64_t clock_us() { return 123456; }
void image_span(uint32_t* lo, uint32_t* hi, uint32_t* count) { *lo = 40, *hi = 41, *count = 2; }
void image_sequence_span(uint32_t* lo, uint32_t* hi) { *lo = 5, *hi = 6; }
int image_frozen() { return 1; }
uint8_t* image_copy(uint8_t red) {
    auto* rgb = static_cast<uint8_t*>(std::malloc(2 * 120 * 3));
    for (int i = 0; i < 2 * 120; ++i) rgb[i * 3] = red, rgb[i * 3 + 1] = 0, rgb[i * 3 + 2] = 0;
    return rgb;
}
int image_by_frame(uint32_t frame, uint8_t** pixels, int* width, int* height) {
    if (frame != 40 && frame != 41) return 0;
    *pixels = image_copy(uint8_t(frame)), *width = 2, *height = 120;
    return 1;
}
int image_by_sequence(uint32_t sequence, uint8_t** pixels, int* width, int* height, uint32_t* frame) {
    if (sequence != 5 && sequence != 6) return 0;
    *frame = 35 + sequence;
    return image_by_frame(*frame, pixels, width, height);
}

DebugHostTimingServices fake_timing_services() {
    DebugHostTimingServices services{};
    services.clock_us = clock_us;
    services.frame_stamp_total = stamp_total;
    services.frame_stamp_get = stamp_get;
    services.image_span = image_span;
    services.image_sequence_span = image_sequence_span;
    services.image_frozen = image_frozen;
    services.image_get_rgb = image_by_frame;
    services.image_get_sequence_rgb = image_by_sequence;
    return services;
}

TEST_F(DebugVideoCommands, FrameWallRingSkipsUnreadableStamps) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_wall_ring"})"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"oldest\":0,\"from\":0,\"now_us\":0,\"stride\":6,\"f\":[]}\n");
    const DebugHostTimingServices services = fake_timing_services();
    debug_set_host_timing_services(&services);
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_wall_ring"})"),
              "{\"id\":0,\"ok\":true,\"total\":5,\"oldest\":0,\"from\":0,\"now_us\":123456,\"stride\":6,\"f\":["
              "100,0,0,0,7,9,101,1000,1,0,7,9,103,3000,3,0,7,9,104,4000,4,0,7,9]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_wall_ring","from":3,"n":1})"),
              "{\"id\":0,\"ok\":true,\"total\":5,\"oldest\":0,\"from\":3,\"now_us\":123456,\"stride\":6,\"f\":["
              "103,3000,3,0,7,9]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_wall_ring","from":9})"),
              "{\"id\":0,\"ok\":true,\"total\":5,\"oldest\":0,\"from\":9,\"now_us\":123456,\"stride\":6,\"f\":[]}\n");
    debug_set_host_timing_services(nullptr);
}

TEST_F(DebugVideoCommands, PresentedImagesBySequenceOrFrame) {
    EXPECT_EQ(run_debug_request("present_image_ring_stats"),
              "{\"id\":0,\"ok\":true,\"oldest\":0,\"newest\":0,\"count\":0,\"oldest_sequence\":0,"
              "\"newest_sequence\":0,\"frozen\":0,\"capacity\":600,\"height\":120}\n");
    const DebugHostTimingServices services = fake_timing_services();
    debug_set_host_timing_services(&services);
    EXPECT_EQ(run_debug_request("present_image_ring_stats"),
              "{\"id\":0,\"ok\":true,\"oldest\":40,\"newest\":41,\"count\":2,\"oldest_sequence\":5,"
              "\"newest_sequence\":6,\"frozen\":1,\"capacity\":600,\"height\":120}\n");
    // The sequence wins over the frame.
    EXPECT_EQ(run_debug_request(R"({"cmd":"present_image_ring_get","sequence":5,"frame":41,"path":"p.png"})"),
              "{\"id\":0,\"ok\":true,\"frame\":40,\"sequence\":5,\"width\":2,\"height\":120}\n");
    EXPECT_EQ(decode_png(shot("p.png")).rgb[0], 40);
    EXPECT_EQ(run_debug_request(R"({"cmd":"present_image_ring_get","frame":41,"path":"q.png"})"),
              "{\"id\":0,\"ok\":true,\"frame\":41,\"sequence\":-1,\"width\":2,\"height\":120}\n");
    EXPECT_EQ(decode_png(shot("q.png")).rgb[0], 41);
    const struct {
        const char* line;
        const char* error;
    } refusals[] = {
        {R"({"cmd":"present_image_ring_get","frame":7,"path":"r.png"})", "image not in presented-image ring"},
        {R"({"cmd":"present_image_ring_get","path":"r.png"})", "need frame or sequence and path"},
        {R"({"cmd":"present_image_ring_get","frame":"x","path":"r.png"})", "need frame or sequence and path"},
        {R"({"cmd":"present_image_ring_get","frame":40})", "need frame or sequence and path"},
        {R"({"cmd":"present_image_ring_get","frame":40,"path":"../r.png"})", "path outside the output folder"},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(run_debug_request(c.line), std::string("{\"id\":0,\"ok\":false,\"error\":\"") + c.error + "\"}\n")
            << c.line;
    }
    EXPECT_FALSE(fs::exists(shot("r.png")));
    debug_set_host_timing_services(nullptr);
}

int cadence(uint32_t window_ms, int reset, char* buffer, size_t size) {
    return std::snprintf(buffer, size, "\"valid\":true,\"window\":%u,\"reset\":%d", window_ms, reset);
}
int g_trace_count = -1;
int trace_plain(char* buffer, int size, int count) {
    g_trace_count = count;
    return std::snprintf(buffer, size_t(size), "{\"frames\":[]}");
}
int trace_chrome(char* buffer, int size, int) { return std::snprintf(buffer, size_t(size), "[{\"ph\":\"X\"}]"); }
int trace_on() { return 1; }
uint32_t trace_capacity() { return 64; }
uint64_t trace_three() { return 3; }
uint64_t trace_zero() { return 0; }

TEST_F(DebugVideoCommands, PerfFrameTraceAndFrameGeneration) {
    EXPECT_EQ(run_debug_request("perf"), "{\"id\":0,\"ok\":true}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_trace"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"frame trace export failed\"}\n");
    // The renderer's status members inside the reply's braces, frame generation off.
    const std::string status = run_debug_request("frame_gen");
    EXPECT_EQ(status.rfind("{\"id\":0,\"ok\":true,\"enabled\":0,\"active\":0,\"forced\":", 0), 0u) << status;
    EXPECT_NE(status.find(",\"end_ahead\":"), std::string::npos) << status;
    EXPECT_EQ(status.substr(status.size() - 2), "}\n");
    DebugHostTimingServices services{};
    services.cadence_json = cadence;
    services.trace_enabled = trace_on;
    services.trace_capacity = trace_capacity;
    services.trace_committed = trace_three;
    services.trace_dropped = trace_zero;
    services.trace_missing = trace_zero;
    services.trace_json = trace_plain;
    services.trace_chrome_json = trace_chrome;
    debug_set_host_timing_services(&services);
    EXPECT_EQ(run_debug_request(R"({"cmd":"perf","window_ms":500,"reset":1})"),
              "{\"id\":0,\"ok\":true,\"valid\":true,\"window\":500,\"reset\":1}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_trace","format":"chrome"})"),
              "{\"id\":0,\"ok\":true,\"enabled\":1,\"capacity\":64,\"count\":3,\"dropped\":0,\"missing\":0,"
              "\"format\":\"chrome\",\"max\":240,\"trace\":[{\"ph\":\"X\"}]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"frame_trace","format":"csv","max":-5})"),
              "{\"id\":0,\"ok\":true,\"enabled\":1,\"capacity\":64,\"count\":3,\"dropped\":0,\"missing\":0,"
              "\"format\":\"csv\",\"max\":0,\"trace\":{\"frames\":[]}}\n");
    EXPECT_EQ(g_trace_count, 0);
    debug_set_host_timing_services(nullptr);
}

// Three spans and five present records, span 1 and record 2 unreadable.
uint64_t three() { return 3; }
int span_get(uint64_t n, DebugHostSpan* out) {
    if (n == 1 || n >= 3) return 0;
    *out = {500 + n, 60, uint32_t(n), 1, 9, uint32_t(n == 0 ? 15 : 40)};
    return 1;
}
const char* span_kind(uint32_t kind) { return kind == 15 ? "frame_present" : "?"; }
uint64_t five() { return 5; }
int present_get(uint64_t n, DebugPresentRecord* out) {
    if (n == 2 || n >= 5) return 0;
    *out = {uint32_t(10 + n), uint32_t(n), {320, 240, 427, 107, 0, 1, 0, -1, 2, 3, 4}};
    return 1;
}
const char* present_kind(uint8_t kind) { return kind == 2 ? "wide" : kind == 3 ? "canonical" : "?"; }

TEST_F(DebugVideoCommands, HostSpanAndPresentRings) {
    EXPECT_EQ(run_debug_request("host_span_ring"), "{\"id\":0,\"ok\":true,\"total\":0,\"oldest\":0,\"now_us\":0,\"events\":[]}\n");
    EXPECT_EQ(run_debug_request("present_ring"), "{\"id\":0,\"ok\":true,\"total\":0,\"events\":[]}\n");
    DebugHostTimingServices services{};
    services.clock_us = clock_us;
    services.span_total = three;
    services.span_get = span_get;
    services.span_kind_name = span_kind;
    services.present_total = five;
    services.present_get = present_get;
    services.present_kind_name = present_kind;
    debug_set_host_timing_services(&services);
    EXPECT_EQ(run_debug_request("host_span_ring"),
              "{\"id\":0,\"ok\":true,\"total\":3,\"oldest\":0,\"now_us\":123456,\"events\":["
              "[0,\"frame_present\",500,60,0,1,9],[2,\"?\",502,60,2,1,9]]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"host_span_ring","from":2,"n":1})"),
              "{\"id\":0,\"ok\":true,\"total\":3,\"oldest\":0,\"now_us\":123456,\"events\":["
              "[2,\"?\",502,60,2,1,9]]}\n");
    // The last n records: with n 3 records 2..4, of which 2 is unreadable.
    EXPECT_EQ(run_debug_request(R"({"cmd":"present_ring","n":3})"),
              "{\"id\":0,\"ok\":true,\"total\":5,\"events\":["
              "[3,13,\"canonical\",320,240,427,107,0,1,0,-1,2,3,4],[4,14,\"?\",320,240,427,107,0,1,0,-1,2,3,4]]}\n");
    debug_set_host_timing_services(nullptr);
}

size_t launch_snapshot(DebugLaunchTiming* out, size_t capacity, uint64_t* total, uint64_t* overwritten) {
    *total = 300;
    *overwritten = 44;
    const size_t n = capacity < 2 ? capacity : 2;
    for (size_t i = 0; i < n; ++i) {
        out[i] = {298 + i, 7 + i, i, 1000, 250, uint32_t(i == 0 ? 2 : 99), 1, 0, {}, {}};
        std::snprintf(out[i].package, sizeof out[i].package, "pk\"g\\%zu\x01", i);
        std::snprintf(out[i].feature, sizeof out[i].feature, "feature");
    }
    return n;
}
const char* stage_name(uint32_t stage) { return stage == 2 ? "commit" : "unknown"; }

TEST_F(DebugVideoCommands, LaunchTimingsEscapeTheirLabels) {
    EXPECT_EQ(run_debug_request("host_launch_timings"),
              "{\"id\":0,\"ok\":true,\"clock\":\"steady_us\",\"nested_durations_overlap\":true,\"capacity\":256,"
              "\"total\":0,\"overwritten\":0,\"entries\":[]}\n");
    DebugHostTimingServices services{};
    services.launch_snapshot = launch_snapshot;
    services.launch_stage_name = stage_name;
    debug_set_host_timing_services(&services);
    EXPECT_EQ(run_debug_request(R"({"cmd":"host_launch_timings","count":1})"),
              "{\"id\":0,\"ok\":true,\"clock\":\"steady_us\",\"nested_durations_overlap\":true,\"capacity\":256,"
              "\"total\":300,\"overwritten\":44,\"entries\":[{\"seq\":298,\"scope_id\":7,\"parent_id\":0,"
              "\"stage\":\"commit\",\"start_us\":1000,\"duration_us\":250,\"ok\":1,"
              "\"package\":\"pk\\\"g\\\\0\\u0001\",\"feature\":\"feature\",\"labels_truncated\":0}]}\n");
    const std::string both = run_debug_request(R"({"cmd":"host_launch_timings"})");
    EXPECT_NE(both.find("\"seq\":299,\"scope_id\":8,\"parent_id\":1,\"stage\":\"unknown\""), std::string::npos);
    debug_set_host_timing_services(nullptr);
}

// The guest program draws through the GPU's port; the screenshot holds its rectangles.
class DebugGuestRects : public DebugVideoCommands {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        DebugVideoCommands::SetUp();
        const std::string bios = shots_.path().parent_path().string() + "/" + shots_.path().filename().string() +
                                 ".bios";
        std::ofstream(bios, std::ios::binary) << std::string(512 * 1024, '\0');
        memory_init(bios.c_str());
        fs::remove(bios);
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gpu_init();
        machine_power_on_devices(0);
        gpu_register_runtime_hooks();
        testsupport::install_guest_cpu(cpu_);
    }
    // Runs rects in the given mode until it returns.
    void run_rects(uint32_t mode) {
        const testsupport::GuestProgram program = testsupport::load_guest_program("rects");
        ASSERT_NE(program.entry, 0u);
        psx_write_word(RECTS_MODE_ADDR, mode);
        ASSERT_NO_FATAL_FAILURE(testsupport::run_guest_to_halt(cpu_, program, 100000));
        EXPECT_EQ(testsupport::guest_word(GUEST_RESULT_ADDR), mode + 1);
    }
    CPUState cpu_{};
};

TEST_F(DebugGuestRects, FifteenBitRectanglesInTheScreenshotAndVram) {
    ASSERT_NO_FATAL_FAILURE(run_rects(0));
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot_file","path":"g15.png"})"),
              "{\"id\":0,\"ok\":true,\"path\":\"" + shot("g15.png") + "\",\"width\":320,\"height\":240}\n");
    expect_rects(decode_png(shot("g15.png")),
                 {{16, 16, 32, 16, 255, 0, 0}, {64, 200, 16, 8, 0, 0, 255}, {100, 50, 20, 10, 0, 255, 0}}, false);
    // VRAM read over the command equals the GPU's VRAM, across the red fill's corner.
    const std::string reply = run_debug_request(R"({"cmd":"vram_peek","x":12,"y":14,"w":64,"h":4})");
    std::string hex;
    char digits[8];
    for (uint32_t y = 14; y < 18; ++y) {
        for (uint32_t x = 12; x < 76; ++x) {
            std::snprintf(digits, sizeof digits, "%04x", gpu_vram_peek(x, y));
            hex += digits;
        }
    }
    EXPECT_NE(reply.find("\"hex\":\"" + hex + "\""), std::string::npos);
    EXPECT_EQ(gpu_vram_peek(16, 16), 0x001F);
}

TEST_F(DebugGuestRects, TwentyFourBitBlockInTheScreenshot) {
    ASSERT_NO_FATAL_FAILURE(run_rects(1));
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot_file","path":"g24.png"})"),
              "{\"id\":0,\"ok\":true,\"path\":\"" + shot("g24.png") + "\",\"width\":320,\"height\":240}\n");
    expect_rects(decode_png(shot("g24.png")),
                 {{RECTS_24_X, RECTS_24_Y, RECTS_24_W, RECTS_24_H, RECTS_24_R, RECTS_24_G, RECTS_24_B}}, false);
    EXPECT_NE(run_debug_request("gpu_state").find("\"depth\":24,\"depth24\":1"), std::string::npos);
}

}  // namespace

}  // namespace video_commands_test
