// A tool drives the product through its debug port: the product runs a disc whose program polls
// the pad every vertical blank, headless, with PSX_DEBUG_SERVER=1 and --debug-port; the test is a
// plain socket client. The server stays off unless the switch or the "psx.debug-server" plugin
// turns it on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "debug/png_decode.h"
#include "frontend/program_runner.h"
#include "guest/cdread.h"
#include "guest/guest.h"
#include "guest/video/mdec.h"
#include "guest/pads_and_cards/padcard.h"
#include "guest/pads_and_cards/padpoll.h"
#include "guest/spuplay.h"
#include "guest/video/vblank.h"
#include "support/debug_replies.h"
#include "support/eventually.h"
#include "support/guest_disc.h"
#include "tests/devices/mdec/mdec_encoder.h"

namespace product_port_test {

namespace {

using testsupport::hex8;
using testsupport::word_of;

namespace fs = std::filesystem;

// The numbers after `"key":` in a reply, or -1.
// Masters an ISO whose SYSTEM.CNF boots the guest program `name` (padpoll, padcard).
bool master_disc(const fs::path& folder, const std::string& iso, const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return testsupport::master_guest_disc(folder, iso, name, upper + ".EXE");
}

class ProductDebugPort : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        start("padpoll", {});
        // The program is running once its magic word is in RAM.
        ASSERT_TRUE(eventually([&] { return read_word(PADPOLL_MAGIC_ADDR) == PADPOLL_MAGIC; }));
    }
    // Runs the product headless on a disc of the guest program, with the debug server on.
    void start(const std::string& program, const std::vector<std::string>& extra) {
        iso_ = (install_ / (program + ".iso")).string();
        ASSERT_TRUE(master_disc(install_.path(), iso_, program));
        start_disc(iso_, extra);
    }
    void start_disc(const std::string& disc, const std::vector<std::string>& extra) {
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        // A port another process takes between the choice and the server's bind is chosen again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = free_loopback_port();
            std::vector<std::string> args = {"--headless", "--disc", disc, "--debug-port", std::to_string(port_)};
            args.insert(args.end(), extra.begin(), extra.end());
            run_ = std::make_unique<ProgramRun>(PSXZORV_PROGRAM, install_.path(), install_.path(), args, env_);
            if (!run_->wait_for_output("psxzorv: debug server ")) {
                run_->send(SIGKILL);
                const RunResult r = run_->finish();
                run_.reset();
                FAIL() << "the debug server never started\n" << r.out << r.err;
            }
            const std::string listening = "psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port_);
            if (run_->wait_for_output(listening, std::chrono::seconds(5))) return;
            run_->send(SIGTERM);
            run_->finish();
            run_.reset();
        }
        FAIL() << "the debug server found no free port";
    }
    void TearDown() override {
        if (run_) {
            run_->send(SIGTERM);
            const RunResult& r = run_->finish();
            EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        }
    }
    std::string ask(const std::string& line) { return debug_exchange(port_, line + "\n"); }
    long long read_word(uint32_t address) {
        return word_of(ask("{\"cmd\":\"read_ram\",\"addr\":\"" + hex8(address) + "\",\"len\":4}"));
    }
    template <typename Condition>
    bool eventually(Condition condition) {
        return testsupport::eventually(condition);
    }

    TempFolder install_;
    std::map<std::string, std::string> env_{{"PSX_DEBUG_SERVER", "1"}};  // the product's environment
    std::string iso_;
    int port_ = 0;
    std::unique_ptr<ProgramRun> run_;
};

TEST_F(ProductDebugPort, PingReadWriteAndFrames) {
    EXPECT_EQ(ask("{\"cmd\":\"ping\",\"id\":5}"), "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    EXPECT_NE(ask("ping").find("{\"id\":0,\"ok\":true,\"frame\":"), std::string::npos);
    EXPECT_EQ(ask("{\"cmd\":\"write_ram\",\"addr\":\"" + hex8(GUEST_BUFFER_ADDR + 0x40) + "\",\"val\":\"0x5A\",\"id\":3}"),
              "{\"id\":3,\"ok\":true}\n");
    EXPECT_EQ(ask("{\"cmd\":\"read_ram\",\"addr\":\"" + hex8(GUEST_BUFFER_ADDR + 0x40) + "\",\"len\":1}"),
              "{\"id\":0,\"ok\":true,\"addr\":\"" + hex8(GUEST_BUFFER_ADDR + 0x40) + "\",\"len\":1,\"hex\":\"5a\"}\n");
    // The guest keeps polling: frames and polls advance between two requests.
    const long long polls = read_word(PADPOLL_POLLS_ADDR);
    EXPECT_TRUE(eventually([&] { return read_word(PADPOLL_POLLS_ADDR) > polls + 2; }));
    const std::string history = ask("history");
    EXPECT_NE(history.find("\"count\":"), std::string::npos) << history;
    EXPECT_NE(ask("get_registers").find("\"gpr\":["), std::string::npos);
    // The save-state menu's own state: closed on slot 0, saving available.
    EXPECT_EQ(ask("{\"cmd\":\"overlay_status\",\"id\":4}"),
              "{\"id\":4,\"ok\":true,\"save_menu_open\":false,\"save_slot\":0,\"save_unavailable\":false,"
              "\"rewind_open\":false,\"rewind_blocked\":false}\n");
}

TEST_F(ProductDebugPort, HostCommandsReachTheFrontEnd) {
    // Start-up hands the menu host report over: its members follow "ok":true.
    const std::string menu = ask("{\"cmd\":\"menu_host\",\"id\":6}");
    EXPECT_EQ(menu.rfind("{\"id\":6,\"ok\":true,\"provider\":\"\",\"attached\":0,\"default_selection\":0,", 0), 0u)
        << menu;
    EXPECT_NE(menu.find(",\"netplay\":0,\"internal_resolution\":"), std::string::npos) << menu;
    EXPECT_NE(menu.find(",\"p1_cross_button\":"), std::string::npos) << menu;
    // A headless run has no game window to resize.
    EXPECT_EQ(ask("{\"cmd\":\"window_size\",\"w\":640,\"h\":480,\"id\":7}"),
              "{\"id\":7,\"ok\":false,\"error\":\"need a window and 64<=w,h<=16384\"}\n");
}

TEST_F(ProductDebugPort, AHostPauseFreezesGuestTimeUntilThePortReleasesIt) {
    EXPECT_EQ(ask("{\"cmd\":\"host_pause\",\"on\":1,\"id\":1}"), "{\"id\":1,\"ok\":true,\"depth\":1}\n");
    // The push may be answered mid-frame; the pause holds from the next vertical blank, and from
    // then on each answer comes from a turn of the pause loop.
    long long cycles = -1;
    ASSERT_TRUE(eventually([&] {
        const long long before = cycles;
        cycles = number_of(ask("freeze_check"), "psx_cycle_count");
        return cycles > 0 && cycles == before;
    }));
    const long long polls = read_word(PADPOLL_POLLS_ADDR);
    for (int turn = 0; turn < 30; ++turn) {
        ASSERT_EQ(number_of(ask("freeze_check"), "psx_cycle_count"), cycles) << "turn " << turn;
    }
    EXPECT_EQ(read_word(PADPOLL_POLLS_ADDR), polls);
    EXPECT_EQ(ask("{\"cmd\":\"host_pause\",\"on\":0,\"id\":2}"), "{\"id\":2,\"ok\":true,\"depth\":0}\n");
    EXPECT_TRUE(eventually([&] { return read_word(PADPOLL_POLLS_ADDR) > polls + 2; })) << "the guest runs again";
    EXPECT_GT(number_of(ask("freeze_check"), "psx_cycle_count"), cycles);
}

TEST_F(ProductDebugPort, APressOfThreeFramesIsSeenByExactlyThreePolls) {
    // A headless run has no host pad: the override connects port 1 first, all buttons released.
    EXPECT_EQ(ask("{\"cmd\":\"set_input\",\"buttons\":\"0xFFFF\",\"connected\":1}"), "{\"id\":0,\"ok\":true}\n");
    long long polls = read_word(PADPOLL_POLLS_ADDR);
    ASSERT_TRUE(eventually([&] { return read_word(PADPOLL_POLLS_ADDR) > polls + 5; }));
    EXPECT_EQ(read_word(PADPOLL_SEEN_ADDR), 0);
    EXPECT_EQ(ask("{\"cmd\":\"press\",\"buttons\":" + std::to_string(PADPOLL_WATCHED) + ",\"frames\":3,\"connected\":1,\"id\":1}"),
              "{\"id\":1,\"ok\":true}\n");
    polls = read_word(PADPOLL_POLLS_ADDR);
    ASSERT_TRUE(eventually([&] { return read_word(PADPOLL_POLLS_ADDR) > polls + 10; }));
    EXPECT_EQ(read_word(PADPOLL_SEEN_ADDR), 3) << ask("pad_status");
    EXPECT_EQ(read_word(PADPOLL_WORD_ADDR), 0xFFFF);
}

TEST_F(ProductDebugPort, SavestateSaveAndLoadThroughThePort) {
    const uint32_t marker = GUEST_BUFFER_ADDR + 0x80;
    ask("{\"cmd\":\"write_ram\",\"addr\":\"" + hex8(marker) + "\",\"val\":\"0x11\"}");
    EXPECT_EQ(ask("{\"cmd\":\"savestate\",\"slot\":1,\"op\":\"save\",\"id\":8}"),
              "{\"id\":8,\"ok\":true,\"op\":\"save\",\"slot\":1}\n");
    ASSERT_TRUE(eventually([&] {
        const std::string status = ask("savestate_status");
        return status.find("\"pending\":0,\"last_ok\":1,\"last_op\":\"save\",\"last_slot\":1") != std::string::npos;
    })) << ask("savestate_status");
    ask("{\"cmd\":\"write_ram\",\"addr\":\"" + hex8(marker) + "\",\"val\":\"0x22\"}");
    EXPECT_EQ(read_word(marker) & 0xFF, 0x22);
    EXPECT_EQ(ask("{\"cmd\":\"savestate\",\"slot\":1,\"op\":\"load\",\"id\":9}"),
              "{\"id\":9,\"ok\":true,\"op\":\"load\",\"slot\":1}\n");
    EXPECT_TRUE(eventually([&] { return (read_word(marker) & 0xFF) == 0x11; })) << ask("savestate_status");
    EXPECT_NE(ask("savestate_status").find("\"last_op\":\"load\""), std::string::npos);
}

TEST_F(ProductDebugPort, ScreenshotsStayInTheScreenshotsFolder) {
    EXPECT_EQ(ask("{\"cmd\":\"screenshot\",\"path\":\"../../escape.png\",\"id\":2}"),
              "{\"id\":2,\"ok\":false,\"error\":\"path outside the output folder\"}\n");
    EXPECT_FALSE(fs::exists(install_.path() / "escape.png"));
    const fs::path shot = install_.path() / "screenshots" / "one.png";
    EXPECT_EQ(ask("{\"cmd\":\"screenshot\",\"path\":\"shots/one.png\",\"id\":1}"),
              "{\"id\":1,\"ok\":false,\"error\":\"file name has folder parts\"}\n");
    EXPECT_EQ(ask("{\"cmd\":\"screenshot\",\"path\":\"one.png\",\"id\":3}"),
              "{\"id\":3,\"ok\":true,\"path\":\"" + shot.string() + "\",\"width\":320,\"height\":240}\n");
    // The program filled its whole picture with one colour.
    const DecodedImage image = decode_png(shot.string());
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    const uint8_t expected[3] = {PADPOLL_SCREEN_BGR & 0xFF, PADPOLL_SCREEN_BGR >> 8 & 0xFF, PADPOLL_SCREEN_BGR >> 16 & 0xFF};
    size_t wrong = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        if (image.rgb[i] != expected[0] || image.rgb[i + 1] != expected[1] || image.rgb[i + 2] != expected[2]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "first pixel " << int(image.rgb[0]) << "," << int(image.rgb[1]) << "," << int(image.rgb[2]);
}

TEST_F(ProductDebugPort, WatchAndTraceTablesOnALiveRun) {
    // The word the program counts its polls in: the slot keeps the address as given.
    EXPECT_EQ(ask("{\"cmd\":\"watch\",\"addr\":\"" + hex8(PADPOLL_POLLS_ADDR) + "\",\"id\":1}"),
              "{\"id\":1,\"ok\":true,\"slot\":0,\"addr\":\"" + hex8(PADPOLL_POLLS_ADDR) + "\"}\n");
    EXPECT_EQ(ask("{\"cmd\":\"unwatch\",\"addr\":\"" + hex8(PADPOLL_POLLS_ADDR) + "\",\"id\":2}"), "{\"id\":2,\"ok\":true}\n");
    EXPECT_EQ(ask("{\"cmd\":\"wtrace_add\",\"lo\":\"" + hex8(PADPOLL_POLLS_ADDR) + "\",\"hi\":\"" + hex8(PADPOLL_POLLS_ADDR + 4) + "\"}"),
              "{\"id\":0,\"ok\":true,\"slot\":0,\"lo\":\"" + hex8(PADPOLL_POLLS_ADDR & 0x1FFFFFFFu) + "\",\"hi\":\"" +
                  hex8((PADPOLL_POLLS_ADDR + 4) & 0x1FFFFFFFu) + "\"}\n");
    // The server allocated its rings at start: the dumps answer, empty.
    EXPECT_EQ(ask("{\"cmd\":\"mmio_dump\",\"id\":3}"), "{\"id\":3,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(ask("{\"cmd\":\"call_focus_reset\",\"id\":4}"), "{\"id\":4,\"ok\":true}\n");
}

TEST_F(ProductDebugPort, SerialTraceHoldsThePadPolls) {
    // Each poll sends 0x01 then 0x42: the byte trace shows the polls.
    const long long polls = read_word(PADPOLL_POLLS_ADDR);
    ASSERT_TRUE(eventually([&] { return read_word(PADPOLL_POLLS_ADDR) > polls + 2; }));
    const std::string trace = ask("{\"cmd\":\"sio_trace\",\"count\":64}");
    const long long total = number_of(trace, "total");
    EXPECT_GT(total, 2 * 5) << trace.substr(0, 300);
    EXPECT_EQ(number_of(trace, "count"), total < 64 ? total : 64);
    EXPECT_NE(trace.find("\"tx\":\"0x01\""), std::string::npos);
    EXPECT_NE(trace.find("\"tx\":\"0x42\""), std::string::npos);
    // The window finds live bytes by their numbers: the first three bytes of the run.
    const std::string window = ask("{\"cmd\":\"sio_trace_window\",\"seq\":1,\"before\":1,\"after\":1}");
    EXPECT_EQ(number_of(window, "emitted"), 3) << window.substr(0, 300);
    EXPECT_NE(window.find("{\"seq\":0,"), std::string::npos) << window.substr(0, 300);
    EXPECT_NE(window.find("{\"seq\":2,"), std::string::npos) << window.substr(0, 300);
}

// Who turns the server on: PSX_DEBUG_SERVER "1" or "0" decides; otherwise the "psx.debug-server"
// plugin of an enabled mod feature does. --debug-port alone only names the port.
TEST(ProductDebugSwitch, TheSwitchOrThePluginTurnsTheServerOn) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    struct Case {
        const char* env;  // PSX_DEBUG_SERVER, null: unset
        bool plugin;      // a mod feature holds the plugin
        bool listening;
    };
    const Case cases[] = {
        {nullptr, false, false}, {nullptr, true, true}, {"0", true, false}, {"yes", true, true}, {"yes", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "unset") + (c.plugin ? " with the plugin" : " without the plugin"));
        TempFolder install;
        write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        const std::string iso = (install / "padpoll.iso").string();
        ASSERT_TRUE(master_disc(install.path(), iso, "padpoll"));
        if (c.plugin) {
            write_file(install / "mods" / "installed" / "tools" / "1.0.0" / "manifest.toml",
                       "format_version = 13\nid = \"tools\"\nversion = \"1.0.0\"\nname = \"Tools\"\n"
                       "[[target]]\ngame_id = \"*\"\n"
                       "[[feature]]\nid = \"debug\"\nname = \"Debug\"\ndefault_enabled = true\n"
                       "[[plugin]]\nfeature = \"debug\"\nid = \"psx.debug-server\"\n");
        }
        std::map<std::string, std::string> env;
        if (c.env != nullptr) env["PSX_DEBUG_SERVER"] = c.env;
        const int port = free_loopback_port();
        ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(),
                       {"--headless", "--disc", iso, "--debug-port", std::to_string(port)}, env);
        ASSERT_TRUE(run.wait_for_output("psxzorv runtime: executing from PC"));
        EXPECT_EQ(debug_exchange(port, "{\"cmd\":\"ping\"}\n").empty(), !c.listening);
        run.send(SIGTERM);
        const RunResult& r = run.finish();
        EXPECT_EQ(r.exit_status, 0);
        const std::string listening = "psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port);
        EXPECT_EQ(r.out.find(listening) != std::string::npos, c.listening) << r.out << r.err;
    }
}

// A program that reads four disc sectors by CD-ROM DMA: the DMA commands report those transfers
// with the words that landed in RAM.
class ProductDebugDma : public ProductDebugPort {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        start("cdread", {});
    }
};

TEST_F(ProductDebugDma, CountsAreTheMachinesOwn) {
    ASSERT_TRUE(eventually([&] { return read_word(CDREAD_LOG_ADDR + CDREAD_LOG_MAX) > 0; }))
        << "done " << read_word(GUEST_DONE_ADDR) << ", result " << read_word(GUEST_RESULT_ADDR) << ", history "
        << ask("{\"cmd\":\"dma_cdrom_history\",\"count\":8}").substr(0, 300);
    const std::string history = ask("{\"cmd\":\"dma_cdrom_history\",\"count\":8192}");
    ASSERT_EQ(number_of(history, "total"), CDREAD_SECTORS) << history.substr(0, 300);
    EXPECT_EQ(number_of(history, "emitted"), CDREAD_SECTORS);
    for (uint32_t s = 0; s < CDREAD_SECTORS; ++s) {
        const std::string entry = history.substr(history.find("{\"seq\":" + std::to_string(s) + ","));
        EXPECT_EQ(entry.find("\"start_addr\":\"" + hex8((CDREAD_DMA_ADDR + s * 2048) & 0x1FFFFFFFu) + "\""), entry.find("\"start_addr\""))
            << entry.substr(0, 300);
        EXPECT_EQ(number_of(entry, "moved_words"), 512) << entry.substr(0, 300);
        // The first and the last 16 words of the sector as they landed in RAM.
        std::string first = "\"first_words\":[";
        std::string last = "\"last_words\":[";
        for (uint32_t w = 0; w < 16; ++w) {
            first += (w ? ",\"" : "\"") + hex8(uint32_t(read_word(CDREAD_DMA_ADDR + s * 2048 + w * 4))) + "\"";
            last += (w ? ",\"" : "\"") + hex8(uint32_t(read_word(CDREAD_DMA_ADDR + s * 2048 + 1984 + w * 4))) + "\"";
        }
        EXPECT_NE(entry.find(first + "]," + last + "]}"), std::string::npos) << s << " " << entry.substr(0, 1200);
    }
    const std::string trace = ask("{\"cmd\":\"dma_trace_dump\",\"count\":16384}");
    size_t starts = 0;
    for (size_t at = trace.find("\"kind\":\"start\",\"ch\":3,"); at != std::string::npos;
         at = trace.find("\"kind\":\"start\",\"ch\":3,", at + 1))
        ++starts;
    EXPECT_EQ(starts, CDREAD_SECTORS) << trace.substr(0, 400);
}

// A program that uploads a sample to sound RAM and plays it on voice 0: the SPU commands show the
// uploaded bytes and the key-on.
class ProductDebugSpu : public ProductDebugPort {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        start("spuplay", {});
    }
};

TEST_F(ProductDebugSpu, SoundRamHoldsTheUploadAndVoiceZeroKeyedOn) {
    ASSERT_TRUE(eventually([&] {
        return number_of(ask("{\"cmd\":\"spu_events\",\"count\":64}"), "total") > 0 && read_word(SPUPLAY_READBACK_ADDR) != 0;
    }));
    std::string expected;
    for (uint32_t i = 0; i < SPUPLAY_BYTES; i += 4) {
        const long long word = read_word(SPUPLAY_UPLOAD_ADDR + i);
        char bytes[9];
        std::snprintf(bytes, sizeof bytes, "%02X%02X%02X%02X", unsigned(word & 0xFF), unsigned(word >> 8 & 0xFF),
                      unsigned(word >> 16 & 0xFF), unsigned(word >> 24 & 0xFF));
        expected += bytes;
    }
    EXPECT_EQ(ask("{\"cmd\":\"spu_ram\",\"addr\":" + std::to_string(SPUPLAY_SPU_ADDR) + ",\"len\":" + std::to_string(SPUPLAY_BYTES) + "}"),
              "{\"id\":0,\"ok\":true,\"addr\":\"0x01000\",\"len\":32,\"hex\":\"" + expected + "\"}\n");
    // The looped sample ends a loop every few milliseconds of guest time: on a loaded machine the
    // newest 64 events may all be loop ends by now, so the query asks for as many as it may.
    const std::string events = ask("{\"cmd\":\"spu_events\",\"count\":4096}");
    EXPECT_NE(events.find("\"kind\":\"KEYON\",\"v\":0,\"pitch\":\"0x0800\",\"addr\":\"0x01000\""), std::string::npos) << events.substr(0, 400);
}

// A program that uploads the MDEC tables by port and decodes one macroblock over DMA: the MDEC
// state shows the decode and the words both channels moved.
class ProductDebugMdec : public ProductDebugPort {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        start("mdec", {});
    }
};

TEST_F(ProductDebugMdec, StateAfterTheDecode) {
    ASSERT_TRUE(eventually([&] { return read_word(GUEST_DONE_ADDR) == GUEST_DONE_MAGIC; }));
    ASSERT_EQ(read_word(GUEST_RESULT_ADDR), 0);
    const std::string state = ask("mdec_state");
    EXPECT_NE(state.find("{\"id\":0,\"ok\":true,\"command\":\"" + hex8(0x38000000u | MDEC_GUEST_PARAM_WORDS) + "\","),
              std::string::npos)
        << state;
    struct Field {
        const char* key;
        long long value;
    };
    const Field fields[] = {
        {"output_depth", 3},  // 15-bit
        {"enable_dma_in", 1},
        {"enable_dma_out", 1},
        {"decode_macroblocks", 1},
        {"decode_blocks", 6},
        {"decode_input_pos", 2 * MDEC_GUEST_PARAM_WORDS},
        {"decode_input_end", 2 * MDEC_GUEST_PARAM_WORDS},
        {"dma_in_words", MDEC_GUEST_PARAM_WORDS},
        {"dma_out_words", 128},
        {"dma_read_underflows", 0},
        {"busy", 0},
        {"trace_total", 0},
    };
    for (const Field& f : fields) EXPECT_EQ(number_of(state, f.key), f.value) << f.key << " " << state;
    EXPECT_NE(state.find("\"last_status\":\"" + hex8(uint32_t(read_word(MDEC_GUEST_STATUS_ADDR))) + "\""), std::string::npos)
        << state;
}

// The same program under the MDEC's reference timing model: the DMA's reference machines feed the
// model and place its blocks, and the pixels in RAM are the default decoder's.
class ProductDebugMdecModel : public ProductDebugPort {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        env_["PSX_MDEC_SOURCE_MODEL"] = "octoshock-2.3";
        start("mdec", {});
    }
};

// The macroblock of the mdec program decoded by the default decoder here in the test.
std::vector<uint8_t> default_decoder_pixels() {
    using namespace mdectest;
    mdec_reset_for_test();
    uint8_t table[64];
    std::memset(table, MDEC_GUEST_QUANT_AC, sizeof table);
    table[0] = MDEC_GUEST_QUANT_DC;
    send_tables(table, table);
    const uint32_t scale[32] = MDEC_GUEST_SCALE;
    mdec_write(kPort0, 0x60000000u);
    for (uint32_t w : scale) mdec_write(kPort0, w);
    const uint32_t params[MDEC_GUEST_PARAM_WORDS] = MDEC_GUEST_PARAMS;
    mdec_write(kPort0, 0x38000000u | MDEC_GUEST_PARAM_WORDS);
    for (uint32_t w : params) mdec_write(kPort0, w);
    std::vector<uint8_t> bytes = read_output();
    mdec_reset_for_test();
    return bytes;
}

TEST_F(ProductDebugMdecModel, TheDecodedPixelsAreTheDefaultDecoders) {
    ASSERT_TRUE(eventually([&] { return read_word(GUEST_DONE_ADDR) == GUEST_DONE_MAGIC; }));
    ASSERT_EQ(read_word(GUEST_RESULT_ADDR), 0) << "the step that timed out";
    EXPECT_EQ(read_word(MDEC_GUEST_STATUS_ADDR), 0x8600FFFF) << "idle, output empty, 15-bit";
    const std::vector<uint8_t> expected = default_decoder_pixels();
    ASSERT_EQ(expected.size(), 512u);
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t want = expected[4 * i] | expected[4 * i + 1] << 8 | expected[4 * i + 2] << 16 |
                              uint32_t(expected[4 * i + 3]) << 24;
        EXPECT_EQ(read_word(MDEC_GUEST_PIXELS_ADDR + 4 * i), (long long)want) << "word " << i;
    }
}

// The fmvmdec movie (three flat grey frames decoded over DMA in 24-bit colour and copied over the
// picture) shows the same three pictures with and without the MDEC's reference timing model.
class ProductDebugFmv : public ProductDebugPort {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    }
    // The distinct flat tiles VRAM's top-left 16 x 16 pixels show, until three were seen.
    std::set<std::string> shown_frames() {
        std::set<std::string> seen;
        testsupport::eventually(
            [&] {
                const std::string reply = ask("{\"cmd\":\"vram_peek\",\"x\":0,\"y\":0,\"w\":24,\"h\":16}");
                const size_t at = reply.find("\"hex\":\"");
                if (at == std::string::npos || reply.size() < at + 7 + 24 * 16 * 4) return false;
                const std::string hex = reply.substr(at + 7, 24 * 16 * 4);
                bool flat = hex.substr(0, 4) != "0000";
                for (size_t i = 4; i < hex.size() && flat; i += 4) flat = hex.compare(i, 4, hex, 0, 4) == 0;
                if (flat) seen.insert(hex.substr(0, 4));
                return seen.size() >= 3;
            },
            std::chrono::seconds(60));
        return seen;
    }
    void stop() {
        run_->send(SIGTERM);
        const RunResult& r = run_->finish();
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        run_.reset();
    }
};

TEST_F(ProductDebugFmv, TheReferenceModelShowsTheSameFrames) {
    start("fmvmdec", {});
    const std::set<std::string> by_default = shown_frames();
    stop();
    EXPECT_EQ(by_default.size(), 3u);
    env_["PSX_MDEC_SOURCE_MODEL"] = "octoshock-2.6.2";
    start("fmvmdec", {});
    EXPECT_EQ(shown_frames(), by_default);
}

// A program whose own handler counts vertical-blank interrupts: the interrupt commands report
// the deliveries the machine counted.
class ProductDebugInterrupts : public ProductDebugPort {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        start("vblank", {});
    }
};

TEST_F(ProductDebugInterrupts, CountsAreTheMachinesOwn) {
    ASSERT_TRUE(eventually([&] { return read_word(VBLANK_COUNT_ADDR) >= VBLANK_TARGET; }));
    const long long counted = read_word(VBLANK_COUNT_ADDR);
    const std::string stats = ask("irq_exc_stats");
    const size_t vblank = stats.find("\"vblank\":{\"n\":");
    ASSERT_NE(vblank, std::string::npos) << stats;
    EXPECT_GE(std::stoll(stats.substr(vblank + 14)), counted) << stats;
    EXPECT_GE(number_of(stats, "deliveries"), counted) << stats;
    const std::string ring = ask("{\"cmd\":\"irqctx_ring\",\"count\":4096}");
    EXPECT_GE(number_of(ring, "total"), number_of(stats, "deliveries")) << ring.substr(0, 200);
    EXPECT_GE(number_of(ring, "emitted"), counted);
    EXPECT_NE(ring.find("\"vblank\":1,"), std::string::npos) << ring.substr(0, 400);
    const std::string freeze = ask("{\"cmd\":\"freeze_check\",\"window\":0}");
    EXPECT_GT(number_of(freeze, "psx_cycle_count"), 0) << freeze;
    EXPECT_NE(freeze.find("\"window\":1,"), std::string::npos);
}

// A program that saves a card sector, then the port's quit: the reply comes, the run ends with
// status 0 through the orderly shutdown, and the card on disc holds the sector.
class ProductDebugQuit : public ProductDebugPort {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        start("padcard", {"--memcard-dir", (install_.path() / "cards").string()});
    }
};

TEST_F(ProductDebugQuit, QuitAnswersThenEndsWithTheCardWritten) {
    ASSERT_TRUE(eventually([&] { return read_word(PADCARD_END_ADDR) == 'G'; }));
    const long long pad = read_word(PADCARD_PADS_ADDR + 4 * (PADCARD_FRAMES - 1));
    EXPECT_EQ(ask("{\"cmd\":\"quit\",\"id\":12}"), "{\"id\":12,\"ok\":true}\n");
    const RunResult result = run_->finish();
    run_.reset();
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    const std::string card = read_file((install_.path() / "cards" / "card1.mcd").string());
    ASSERT_EQ(card.size(), size_t(128 * 1024));
    for (unsigned i = 0; i < 128; ++i) {
        ASSERT_EQ(uint8_t(card[PADCARD_SECTOR * 128 + i]), PADCARD_DATA(uint32_t(pad) & 0xFFu, i)) << i;
    }
}

// Eighteen hundred malformed requests, three hundred of each kind (three of them a 1 MiB line):
// each is answered or closed, and the run goes on.
TEST_F(ProductDebugPort, MalformedRequestsLeaveTheRunGoing) {
    uint32_t seed = 0x2545F491u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const std::string whole = R"({"cmd":"read_ram","addr":"0x80010000","len":16,"id":4})";
    size_t answered = 0;
    for (int i = 0; i < 1800; ++i) {
        std::string line;
        switch (i % 6) {
            case 0:  // random bytes
                for (uint32_t n = next() % 200; n > 0; --n) line.push_back(char(next() % 255 + 1));
                break;
            case 1: line = whole.substr(0, next() % whole.size()); break;  // truncated
            case 2: line = R"({"cmd":"read_ram","addr":99999999999999999999999,"len":-99999999999999999999})"; break;
            case 3: line = "{\"cmd\":\"frame\",\"a\":" + std::string(next() % 5000, '[') + "}"; break;
            case 4: line = R"({"cmd":"no_such_command_)" + std::to_string(next()) + "\"}"; break;
            default: line = i % 600 == 5 ? std::string(1 << 20, 'x') : R"({"cmd":"write_ram","addr":"zz"})"; break;
        }
        for (char& c : line) {
            if (c == '\n') c = ' ';
        }
        if (!debug_exchange(port_, line + "\n").empty()) ++answered;
    }
    EXPECT_GT(answered, 1600u);
    EXPECT_EQ(ask("{\"cmd\":\"ping\",\"id\":5}"), "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    const long long polls = read_word(PADPOLL_POLLS_ADDR);
    EXPECT_TRUE(eventually([&] { return read_word(PADPOLL_POLLS_ADDR) > polls + 2; }));
}

// The demo disc driven through the port: its program's first words are read where the BIOS loaded
// them, a word written is read back, and the demo still ends cleanly.
class ProductDebugDemo : public ProductDebugPort {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        start_disc(std::string(PSXZORV_DEMO_DIR) + "/demo.cue", {});
    }
};

TEST_F(ProductDebugDemo, ReadsTheDemosWordsWritesAndEndsCleanly) {
    const std::string exe = read_file(std::string(PSXZORV_DEMO_DIR) + "/tree/SLUS_999.99");
    ASSERT_GT(exe.size(), size_t(0x800 + 64));
    uint32_t load = 0;
    for (int i = 3; i >= 0; --i) load = load << 8 | uint8_t(exe[0x18 + size_t(i)]);
    std::string expected;
    for (size_t i = 0; i < 64; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", uint8_t(exe[0x800 + i]));
        expected += pair;
    }
    const std::string read_text = "{\"cmd\":\"read_ram\",\"addr\":\"" + hex8(load) + "\",\"len\":64}";
    EXPECT_EQ(ask("{\"cmd\":\"ping\"}"), "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    ASSERT_TRUE(eventually([&] { return ask(read_text).find("\"hex\":\"" + expected + "\"") != std::string::npos; }))
        << "the demo's first 64 bytes at " << hex8(load);
    const uint32_t spare = 0x80100000;  // above the demo's image, below its stack
    EXPECT_EQ(ask("{\"cmd\":\"write_ram\",\"addr\":\"" + hex8(spare) + "\",\"val\":\"0xC3\"}"), "{\"id\":0,\"ok\":true}\n");
    EXPECT_EQ(read_word(spare) & 0xFF, 0xC3);
    const RunResult result = run_->finish();
    run_.reset();
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("tty: demo: vram crc="), std::string::npos) << result.err;
}

}  // namespace

}  // namespace product_port_test
