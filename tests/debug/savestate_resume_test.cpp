// Savestates resume exactly, through the product: one headless run of the demo saves a state at
// every tenth frame through the debug port; each state, loaded in a fresh process, ends the run at
// the frame and with the CPU state of the unbroken run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "runtime/pst_writer.h"
#include "state/savestates/boot_state.h"

namespace savestate_resume_test {

namespace {

namespace fs = std::filesystem;

constexpr int kSaveEvery = 10;
constexpr int kLastSave = 300;                 // the demo ends at frame 309
constexpr int kSlots = 12;                     // the debug port's slots 0..11, reused once a file is copied
constexpr int kWorkers = 2;                    // the unbroken and the loaded runs, side by side
constexpr uint64_t kNtscFieldCycles = 564480;  // the demo's fields, from power-on

struct SavedState {
    int asked_at;      // the frame the save was asked for
    int64_t frame;     // the frames counted before the state's cycle
    int slot;
    std::string path;  // relative to the install folder
    std::string bytes;
};

// The frames counted before a state was taken: the vertical blanks up to its cycle count (section 6)
// less the cycles since the last one (section 4). Both sections are always stored raw. -1 when the
// container does not hold them.
int64_t frames_before(const std::string& state) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(state.data());
    if (state.size() < BOOT_STATE_HEADER_BYTES) return -1;
    const uint32_t count = pst_load_u32(bytes + 28);
    uint64_t cycles = 0, since_vblank = 0;
    bool have_cycles = false, have_irq = false;
    size_t at = BOOT_STATE_HEADER_BYTES;
    for (uint32_t i = 0; i < count && at + BOOT_STATE_SECTION_HEADER_BYTES <= state.size(); ++i) {
        const uint32_t id = pst_load_u32(bytes + at);
        const uint32_t encoding = pst_load_u32(bytes + at + 4);
        const uint64_t length = pst_load_u64(bytes + at + 8);
        at += BOOT_STATE_SECTION_HEADER_BYTES;
        if (length > state.size() - at) return -1;
        if (id == BS_SEC_CYCLES && encoding == 0 && length == 8) {
            cycles = pst_load_u64(bytes + at);
            have_cycles = true;
        }
        if (id == BS_SEC_INTERRUPTS && encoding == 0 && length == 12) {
            since_vblank = pst_load_u32(bytes + at + 8);
            have_irq = true;
        }
        at += length;
    }
    if (!have_cycles || !have_irq || since_vblank > cycles) return -1;
    const uint64_t last_vblank = cycles - since_vblank;
    if (last_vblank % kNtscFieldCycles != 0) return -1;
    return int64_t(last_vblank / kNtscFieldCycles);
}

long long frame_now(int port) { return number_of(debug_exchange(port, "{\"cmd\":\"frame\"}\n"), "frame"); }

void install(const TempFolder& folder) { write_file(folder / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS)); }

// The slot file of `slot` under the install folder, relative to it ("" when there is none).
std::string slot_file(const TempFolder& folder, int slot) {
    char ending[24];
    std::snprintf(ending, sizeof ending, "_slot%02d.pst", slot);
    const std::string tail = ending;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() > tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0) {
            return fs::relative(it->path(), folder.path()).string();
        }
    }
    return "";
}

nlohmann::json report_of(const TempFolder& folder) {
    const std::string text = read_file(folder / "psx_last_run_report.json");
    return nlohmann::json::accept(text) ? nlohmann::json::parse(text) : nlohmann::json();
}

const std::vector<std::string> kDemoArgs = {"--headless", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso"};

struct DemoRun {
    RunResult result;
    nlohmann::json report;
};

// The demo in a fresh install to its end; with a state, that state in its slot file, loaded at
// start-up (PSX_LOAD_SLOT).
DemoRun run_demo(const SavedState* state) {
    TempFolder folder;
    install(folder);
    std::map<std::string, std::string> env;
    if (state != nullptr) {
        write_file(folder / state->path, state->bytes);
        env["PSX_LOAD_SLOT"] = std::to_string(state->slot);
    }
    DemoRun run;
    run.result = run_program(PSXZORV_PROGRAM, folder.path(), folder.path(), kDemoArgs, env);
    run.report = report_of(folder);
    return run;
}

TEST(SavestateResume, AStateSavedAtEveryTenthFrameEndsTheRunWhereTheUnbrokenRunEnds) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "the demo disc was not built (no cross compiler)";
    // The recording run alone: a headless run is not paced, and the saves must keep up with it.
    TempFolder recording_install;
    install(recording_install);
    const int port = free_loopback_port();
    std::vector<std::string> recording_args = kDemoArgs;
    recording_args.insert(recording_args.end(), {"--debug-port", std::to_string(port)});
    ProgramRun recording(PSXZORV_PROGRAM, recording_install.path(), recording_install.path(), recording_args,
                         {{"PSX_DEBUG_SERVER", "1"}});
    ASSERT_TRUE(recording.wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port)));
    std::vector<SavedState> states;
    for (int asked = kSaveEvery; asked <= kLastSave; asked += kSaveEvery) {
        long long before = frame_now(port);
        while (before >= 0 && before < asked) before = frame_now(port);
        ASSERT_GE(before, 0) << "the demo ended before frame " << asked;
        SavedState s{asked, -1, int(states.size() % kSlots), "", ""};
        const std::string slot = std::to_string(s.slot);
        const size_t from = recording.error_read();
        const std::string reply =
            debug_exchange(port, "{\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":" + slot + "}\n");
        ASSERT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
        ASSERT_TRUE(recording.wait_for_error_from(from, "savestate: SAVED slot " + slot + " @ pc="))
            << "frame " << asked;
        const long long after = frame_now(port);
        s.path = slot_file(recording_install, s.slot);
        ASSERT_FALSE(s.path.empty()) << "slot " << slot;
        s.bytes = read_file(recording_install / s.path);
        s.frame = frames_before(s.bytes);
        ASSERT_GE(s.frame, before) << "the state of frame " << asked << " names its cycle";
        ASSERT_LE(s.frame, after) << "the state of frame " << asked;
        states.push_back(std::move(s));
    }
    const RunResult& recorded = recording.finish();
    ASSERT_EQ(recorded.exit_status, 0) << recorded.err;

    // The unbroken run first, then every state, on two workers.
    std::vector<DemoRun> runs(states.size() + 1);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < runs.size(); i = next++) runs[i] = run_demo(i == 0 ? nullptr : &states[i - 1]);
        });
    }
    for (std::thread& t : workers) t.join();

    const DemoRun& unbroken = runs[0];
    ASSERT_EQ(unbroken.result.exit_status, 0) << unbroken.result.err;
    const nlohmann::json& want = unbroken.report;
    ASSERT_TRUE(want.contains("frame") && want.contains("cpu")) << want.dump();
    const int64_t want_frames = want["frame"].get<int64_t>();
    // Saving leaves the run it is taken from as it was.
    const nlohmann::json saving = report_of(recording_install);
    EXPECT_EQ(saving["frame"], want["frame"]);
    EXPECT_EQ(saving["cpu"], want["cpu"]);

    for (size_t i = 0; i < states.size(); ++i) {
        const SavedState& s = states[i];
        const DemoRun& run = runs[i + 1];
        SCOPED_TRACE("state asked for at frame " + std::to_string(s.asked_at) + ", taken in frame " +
                     std::to_string(s.frame));
        EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
        EXPECT_NE(run.result.err.find("savestate: LOADED slot " + std::to_string(s.slot) + " -> resuming pc="),
                  std::string::npos)
            << run.result.err;
        ASSERT_TRUE(run.report.contains("frame") && run.report.contains("cpu")) << run.report.dump();
        // A fresh process counts its frames from the load.
        EXPECT_EQ(run.report["frame"].get<int64_t>(), want_frames - s.frame);
        EXPECT_EQ(run.report["cpu"], want["cpu"]);
    }
}

}  // namespace

}  // namespace savestate_resume_test
