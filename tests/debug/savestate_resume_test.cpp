// Savestates resume exactly, through the product: headless runs of the demo save a state at every
// tenth frame through the debug port; each state, loaded in a fresh process, ends the run at
// the frame and with the CPU state of the unbroken run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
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
// The demo ends at frame 309. A headless run is not paced and runs many times faster than the
// console, so a save asked for in its last frames may find the run already ended: the last save
// point leaves it time.
constexpr int kLastSave = 250;
constexpr int kAttempts = 3;                   // fresh recording runs tried for one save point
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

// One headless recording run of the demo with its debug port, in its own install.
struct Recording {
    TempFolder install_folder;
    int port = 0;
    std::unique_ptr<ProgramRun> run;
    std::vector<SavedState> taken;  // states taken in this run

    Recording() {
        install(install_folder);
        port = free_loopback_port();
        std::vector<std::string> args = kDemoArgs;
        args.insert(args.end(), {"--debug-port", std::to_string(port)});
        run = std::make_unique<ProgramRun>(PSXZORV_PROGRAM, install_folder.path(), install_folder.path(), args,
                                           std::map<std::string, std::string>{{"PSX_DEBUG_SERVER", "1"}});
    }
    bool listening() { return run->wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port)); }
    // Saves a state once the run reaches frame `asked`; false when the run ended first.
    bool save(int asked, int slot_number) {
        long long before = frame_now(port);
        while (before >= 0 && before < asked) before = frame_now(port);
        if (before < 0) return false;
        const std::string slot = std::to_string(slot_number);
        const size_t from = run->error_read();
        const std::string reply = debug_exchange(port, "{\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":" + slot + "}\n");
        if (reply.find("\"ok\":true") == std::string::npos) return false;
        if (!run->wait_for_error_from(from, "savestate: SAVED slot " + slot + " @ pc=")) return false;
        SavedState s{asked, -1, slot_number, slot_file(install_folder, slot_number), ""};
        EXPECT_FALSE(s.path.empty()) << "slot " << slot;
        s.bytes = read_file(install_folder / s.path);
        s.frame = frames_before(s.bytes);
        EXPECT_GE(s.frame, before) << "the state of frame " << asked << " names its cycle";
        taken.push_back(std::move(s));
        return true;
    }
};

TEST(SavestateResume, AStateSavedAtEveryTenthFrameEndsTheRunWhereTheUnbrokenRunEnds) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "the demo disc was not built (no cross compiler)";
    // A headless run is not paced: a run that reaches its end before a save was served hands the
    // rest of the save points to a fresh recording run, which saves the first of them at once.
    std::vector<SavedState> states;
    std::unique_ptr<Recording> recording;
    nlohmann::json saving;  // the report of the first recording run that ran to its end
    int fresh_runs = 0, failed_attempts = 0;
    for (int asked = kSaveEvery; asked <= kLastSave;) {
        if (recording == nullptr) {
            recording = std::make_unique<Recording>();
            ++fresh_runs;
            ASSERT_TRUE(recording->listening());
        }
        const int slot = int(states.size() + recording->taken.size()) % kSlots;
        if (recording->save(asked, slot)) {
            asked += kSaveEvery;
            continue;
        }
        // The run ended before the save of `asked`: a fresh run takes it.
        const bool had_states = !recording->taken.empty();
        const RunResult& ended = recording->run->finish();
        ASSERT_EQ(ended.exit_status, 0) << ended.err;
        if (saving.is_null()) saving = report_of(recording->install_folder);
        for (SavedState& s : recording->taken) states.push_back(std::move(s));
        recording.reset();
        failed_attempts = had_states ? 0 : failed_attempts + 1;
        ASSERT_LT(failed_attempts, kAttempts) << "fresh recording runs ended before the save of frame " << asked;
    }
    if (recording != nullptr) {
        const RunResult& ended = recording->run->finish();
        ASSERT_EQ(ended.exit_status, 0) << ended.err;
        if (saving.is_null()) saving = report_of(recording->install_folder);
        for (SavedState& s : recording->taken) states.push_back(std::move(s));
    }
    ASSERT_EQ(states.size(), size_t(kLastSave / kSaveEvery));
    RecordProperty("recording_runs", fresh_runs);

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

// A save asked for in the demo's last frames finishes writing after the guest's last poll: the run
// still prints its line (at exit) for the files it wrote.
TEST(SavestateResume, ASaveAskedForInTheLastFramesIsReportedWhenItsFilesAreWritten) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "the demo disc was not built (no cross compiler)";
    constexpr int kLateFrame = 300;
    int written = 0;
    for (int attempt = 0; attempt < kAttempts + 2 && written == 0; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        Recording recording;
        ASSERT_TRUE(recording.listening());
        long long frame = frame_now(recording.port);
        while (frame >= 0 && frame < kLateFrame) frame = frame_now(recording.port);
        const std::string reply =
            frame < 0 ? "" : debug_exchange(recording.port, "{\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":4}\n");
        const RunResult& ended = recording.run->finish();
        ASSERT_EQ(ended.exit_status, 0) << ended.err;
        // The run may end before a poll takes the save; then nothing is written and nothing said.
        const std::string pst = slot_file(recording.install_folder, 4);
        if (reply.find("\"ok\":true") == std::string::npos || pst.empty()) continue;
        ++written;
        const std::string thumb = pst.substr(0, pst.size() - 4) + ".thumb";
        EXPECT_TRUE(fs::exists(recording.install_folder / thumb)) << thumb;
        EXPECT_NE(ended.err.find("savestate: SAVED slot 4 @ pc="), std::string::npos) << ended.err;
        EXPECT_NE(ended.err.find(pst.substr(pst.rfind('/') + 1) + "\n"), std::string::npos) << ended.err;
    }
    EXPECT_GT(written, 0) << "no run took the save before its end";
}

}  // namespace

}  // namespace savestate_resume_test
