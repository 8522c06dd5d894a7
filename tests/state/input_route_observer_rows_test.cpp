// The observer's optional rows over a guest run: padfold polls port 1 once per vertical blank while
// the observer writes video, CPU, serial-port and RAM-watch rows per boundary, and at the terminal
// frame the watched writes and the CD-ROM and device exports. Also the watch-list rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/sio/sio.h"
#include "gpu/gpu_registers.h"
#include "guest/guest.h"
#include "guest/pads_and_cards/padfold.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/interpreter/dispatcher.h"
#include "state/input_routes/input_route_observer.h"
#include "state_fixture.h"
#include "support/scratch_dir.h"

namespace input_route_observer_rows_test {

namespace {

using testsupport::ScopedEnv;
using testsupport::guest_word;

constexpr uint32_t kFrames = 4;
constexpr int kDispatchLimit = 5000000;
constexpr uint32_t kPollsOffset = PADFOLD_POLLS_ADDR & 0x1FFFFFu;

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The unsigned number after "key": in a JSON line, or -1.
long long number(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stoll(line.substr(at + key.size() + 3));
}

const CPUState* s_cpu = nullptr;
uint32_t s_frame = 0;
const uint16_t kWords[kFrames] = {0xFFFE, 0xBFFF, 0xFFFF, 0x7FEF};

class ObservedGuestRun : public statetest::Machine {
protected:
    void SetUp() override {
        input_route_observer_reset();
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        Machine::SetUp();
        testsupport::route_guest_interrupts(cpu);
        gpu_register_runtime_hooks();  // the vertical blank reaches the GPU's presenter
        s_cpu = &cpu;
        const InputRouteObserverHooks hooks = {
            []() { return s_cpu; },
            [](FILE* out, const uint32_t* offsets, uint32_t count) {
                std::fprintf(out, "{\"watched\":%u,\"first\":%u}\n", count, count ? offsets[0] : 0u);
            }};
        input_route_observer_set_hooks(&hooks);
    }
    void TearDown() override {
        gpu_set_vblank_callback(nullptr);
        input_route_observer_reset();
        s_cpu = nullptr;
    }

    // Dispatches padfold until `done` holds.
    template <typename Done>
    void run_until(const testsupport::GuestProgram& program, Done done) {
        for (int i = 0; i < kDispatchLimit && !done(); ++i) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu, cpu.pc, program.halt), 1);
        }
        ASSERT_TRUE(done());
    }

    testsupport::ScratchDir dir_{"route_rows"};
    ScopedEnv capture_{"PSX_INPUT_ROUTE_CAPTURE_DIR", dir_.path().string().c_str()};
    ScopedEnv terminal_{"PSX_SOURCE_TERMINAL_RETURN", "1"};
    ScopedEnv every_{"PSX_INPUT_ROUTE_CAPTURE_EVERY", nullptr};
    ScopedEnv tail_{"PSX_INPUT_ROUTE_NEUTRAL_TAIL", nullptr};
    ScopedEnv card1_{"PSX_INPUT_ROUTE_CARD1_SHA256", nullptr};
    ScopedEnv card2_{"PSX_INPUT_ROUTE_CARD2_SHA256", nullptr};
    ScopedEnv cpu_{"PSX_INPUT_ROUTE_CPU_STATE", "1"};
    ScopedEnv video_{"PSX_INPUT_ROUTE_VIDEO_STATE", "1"};
    ScopedEnv trace_{"PSX_INPUT_ROUTE_TRACE", "1"};
    ScopedEnv watch_{"PSX_INPUT_ROUTE_WATCH_U16", nullptr};
};

TEST_F(ObservedGuestRun, RowsPerBoundaryAndExportsAtTheEnd) {
    const std::string watch = "0x" + [] {
        std::ostringstream s;
        s << std::hex << kPollsOffset;
        return s.str();
    }() + ",0";
    watch_.set(watch.c_str());
    const testsupport::GuestProgram program = testsupport::load_guest_program("padfold");
    cpu.pc = program.entry;
    sio_set_pad_connected(0, 1);
    // A drive command from the host, so the CD-ROM histories have entries to export.
    cdrom_init(nullptr);
    cdrom_debug_clear_command_history();
    cdrom_write(0x1F801800u, 0);
    cdrom_write(0x1F801801u, 0x01);

    ASSERT_NO_FATAL_FAILURE(run_until(program, [] { return guest_word(PADFOLD_MAGIC_ADDR) == PADFOLD_MAGIC; }));
    const uint32_t base_polls = guest_word(PADFOLD_POLLS_ADDR);

    // At each vertical blank, before padfold polls for it: the last poll's delivery, the
    // boundary, the next input.
    ASSERT_EQ(input_route_observer_init(kFrames), 1);
    s_frame = 0;
    gpu_set_vblank_callback([] {
        if (input_route_observer_terminal_frame() != 0) return;
        if (s_frame > 0) {
            input_route_observer_applied(sio_get_pad_buttons_slot(0), sio_get_pad_connected(0), sio_get_pad_analog(0));
        }
        input_route_observer_boundary(s_frame, 100 + s_frame);
        if (input_route_observer_terminal_frame() != 0) return;
        input_route_observer_input(kWords[s_frame]);
        sio_set_pad_state_slot(0, kWords[s_frame]);
        ++s_frame;
    });
    ASSERT_NO_FATAL_FAILURE(run_until(program, [] { return input_route_observer_terminal_frame() != 0; }));
    gpu_set_vblank_callback(nullptr);
    ASSERT_EQ(input_route_observer_terminal_frame(), kFrames);
    const std::filesystem::path& d = dir_.path();

    const std::vector<std::string> video = lines_of(d / "video-state.jsonl");
    const std::vector<std::string> cpu_rows = lines_of(d / "cpu-state.jsonl");
    const std::vector<std::string> ram = lines_of(d / "ram-u16.jsonl");
    ASSERT_EQ(video.size(), kFrames + 1);
    ASSERT_EQ(cpu_rows.size(), kFrames + 1);
    ASSERT_EQ(ram.size(), kFrames + 1);
    for (uint32_t f = 0; f <= kFrames; ++f) {
        const std::string head = "{\"frame\":" + std::to_string(f) + ",\"runtime_frame\":" + std::to_string(100 + f) +
                                 ",\"boundary\":\"before_next_input\",";
        EXPECT_EQ(video[f].rfind(head + "\"cycle\":", 0), 0u) << video[f];
        EXPECT_NE(video[f].find("\"cycles_since_vblank\":"), std::string::npos) << video[f];
        if (f > 0) { EXPECT_GT(number(video[f], "cycle"), number(video[f - 1], "cycle")); }
        EXPECT_EQ(cpu_rows[f].rfind(head + "\"pc\":", 0), 0u) << cpu_rows[f];
        EXPECT_EQ(number(cpu_rows[f], "i_mask"), 0x81) << cpu_rows[f];  // set by padfold
        for (const char* timer : {"{\"channel\":0,", "\"irq_line\":4,", "{\"channel\":2,", "\"irq_line\":6,"}) {
            EXPECT_NE(cpu_rows[f].find(timer), std::string::npos) << cpu_rows[f];
        }
        // Boundary f comes after f polls.
        char polls[64];
        std::snprintf(polls, sizeof polls, "\"ram_u16\":{\"%06X\":%u,\"000000\":", kPollsOffset, base_polls + f);
        EXPECT_NE(ram[f].find(polls), std::string::npos) << ram[f];
        EXPECT_EQ(ram[f].rfind(head + "\"cpu_pc\":", 0), 0u) << ram[f];
    }
    const long long pc = number(cpu_rows[kFrames], "pc");
    EXPECT_GE(pc, program.base);
    EXPECT_LT(pc, program.base + program.size);

    // Each poll exchanges five bytes; they appear at the boundary after it, in sequence.
    const std::vector<std::string> sio = lines_of(d / "sio-bytes.jsonl");
    ASSERT_EQ(sio.size(), size_t(5 * kFrames));
    const int sent[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
    for (size_t i = 0; i < sio.size(); ++i) {
        EXPECT_EQ(number(sio[i], "boundary"), static_cast<long long>(i / 5 + 1)) << sio[i];
        EXPECT_EQ(number(sio[i], "tx"), sent[i % 5]) << sio[i];
        if (i > 0) { EXPECT_EQ(number(sio[i], "seq"), number(sio[i - 1], "seq") + 1); }
    }
    for (uint32_t poll = 0; poll < kFrames; ++poll) {
        EXPECT_EQ(number(sio[5 * poll + 3], "rx"), kWords[poll] & 0xFF);
        EXPECT_EQ(number(sio[5 * poll + 4], "rx"), kWords[poll] >> 8);
    }

    EXPECT_EQ(lines_of(d / "ram-writes.jsonl"), std::vector<std::string>{"{\"watched\":2,\"first\":" +
                                                                          std::to_string(kPollsOffset) + "}"});
    const std::vector<std::string> commands = lines_of(d / "cd-commands.jsonl");
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(number(commands.back(), "cmd"), 1) << commands.back();
    EXPECT_NE(commands.back().find("\"read_msf\":["), std::string::npos);
    bool command = false, init = false;
    for (const std::string& row : lines_of(d / "cd-registers.jsonl")) {
        EXPECT_NE(number(row, "kind"), 68) << row;
        command |= number(row, "kind") == 'C' && number(row, "addr") == 1;
        init |= number(row, "kind") == 'N';
    }
    EXPECT_TRUE(command && init) << "the drive's start and the command are in the register trace";
    std::ifstream events(d / "device-events.json");
    std::string all((std::istreambuf_iterator<char>(events)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.front(), '[');
    EXPECT_EQ(all.substr(all.size() - 2), "]\n");
    for (const char* name : {"cd-sectors.jsonl", "cd-bursts.jsonl", "cd-dma.jsonl", "cd-timing.jsonl", "complete.json"}) {
        EXPECT_TRUE(std::filesystem::exists(d / name)) << name;
    }
}

// A Play command's record carries the drive's Play scheduling into cd-commands.jsonl; other
// commands carry none. The demo disc has no audio track, so this Play does not start.
TEST_F(ObservedGuestRun, PlaySchedulingGoesIntoTheCommandExport) {
    const std::string disc = std::string(PSXZORV_DEMO_DIR) + "/demo.iso";
    if (!std::filesystem::exists(disc)) GTEST_SKIP() << "the demo disc was not built";
    cdrom_init(disc.c_str());
    cdrom_debug_clear_command_history();
    cdrom_write(0x1F801800u, 0);
    cdrom_write(0x1F801801u, 0x03);
    const CdromCommandRecord* ring = nullptr;
    ASSERT_EQ(cdrom_debug_get_command_history(&ring), 1u);
    EXPECT_EQ(ring[0].play.valid, 1u);
    EXPECT_EQ(ring[0].play.issue_cycle, ring[0].cycle);
    EXPECT_EQ(ring[0].play.started, 0u);
    EXPECT_EQ(ring[0].play.start_lba, -1);

    ASSERT_EQ(input_route_observer_init(1), 1);
    input_route_observer_boundary(0, 0);
    cdrom_write(0x1F801800u, 0);
    cdrom_write(0x1F801801u, 0x01);
    input_route_observer_input(0xFFFF);
    input_route_observer_applied(0xFFFF, 1, 0);
    testing::internal::CaptureStdout();
    input_route_observer_boundary(1, 1);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> commands = lines_of(dir_.path() / "cd-commands.jsonl");
    ASSERT_EQ(commands.size(), 2u);
    const std::string play = ",\"source_cdda_play\":{\"issue_cycle\":" + std::to_string(ring[0].cycle) + ",";
    EXPECT_NE(commands[0].find(play), std::string::npos) << commands[0];
    EXPECT_NE(commands[0].find(",\"start_lba\":-1,"), std::string::npos) << commands[0];
    EXPECT_NE(commands[0].find(",\"started\":0,\"track\":0,"), std::string::npos) << commands[0];
    EXPECT_EQ(commands[0].substr(commands[0].size() - 3), "0}}") << commands[0];
    EXPECT_EQ(number(commands[1], "cmd"), 1) << commands[1];
    EXPECT_EQ(commands[1].find("source_cdda_play"), std::string::npos) << commands[1];
}

// Without the switches only the checkpoint rows are written.
TEST_F(ObservedGuestRun, SwitchedOffRowsLeaveNoFiles) {
    cpu_.set("0");
    video_.set("yes");
    trace_.set(nullptr);
    ASSERT_EQ(input_route_observer_init(1), 1);
    input_route_observer_boundary(0, 0);
    input_route_observer_input(0xFFFF);
    input_route_observer_applied(0xFFFF, 1, 0);
    testing::internal::CaptureStdout();
    input_route_observer_boundary(1, 1);
    testing::internal::GetCapturedStdout();
    for (const char* name : {"cpu-state.jsonl", "video-state.jsonl", "sio-bytes.jsonl", "ram-u16.jsonl",
                             "ram-writes.jsonl", "cd-commands.jsonl", "device-events.json"}) {
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / name)) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "complete.json"));
}

TEST_F(ObservedGuestRun, ACpuRowWithoutACpuEndsWithStatusThree) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    input_route_observer_set_hooks(nullptr);
    ASSERT_EQ(input_route_observer_init(2), 1);
    EXPECT_EXIT(input_route_observer_boundary(0, 0), ::testing::ExitedWithCode(3),
                "input route observation failed: CPU state unavailable");
    GTEST_FLAG_SET(death_test_style, style);
}

// The watch list: up to 32 distinct even RAM offsets, each a whole strtoul number starting with a digit.
TEST_F(ObservedGuestRun, WatchListRules) {
    std::string many;
    for (int i = 0; i < 33; ++i) many += (i ? "," : "") + std::to_string(2 * i);
    const std::string last = std::to_string(memory_get_ram_bytes() - 2);
    const std::string past = std::to_string(memory_get_ram_bytes());
    const struct {
        std::string value;
        int started;
    } cases[] = {
        {"0x10,012,4", 1},   {last, 1},           {many.substr(0, many.rfind(',')), 1},
        {"", 0},             {"0x11", 0},         {"16,0x10", 0},
        {"x10", 0},          {" 16", 0},          {"16,", 0},
        {"16;18", 0},        {past, 0},           {many, 0},
    };
    for (const auto& c : cases) {
        input_route_observer_reset();
        const testsupport::ScratchDir out("route_watch");
        capture_.set(out.path().string().c_str());
        watch_.set(c.value.c_str());
        EXPECT_EQ(input_route_observer_init(5), c.started) << "'" << c.value << "'";
        EXPECT_EQ(std::filesystem::exists(out.path() / "ram-u16.jsonl"), c.started == 1) << c.value;
        input_route_observer_reset();
    }
}

}  // namespace

}  // namespace input_route_observer_rows_test
