// Replay sessions on a booted machine whose "guest" folds port 1's button word into RAM every
// frame: a recording from power-on plays back in sync, a changed input byte diverges at the next
// digest, refusals write failed verdicts; the verdict helpers and the settings text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/sio/memcard.h"
#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/memory/memory.h"
#include "runtime/sha256.h"
#include "state/replays/replay_entries.h"
#include "state/replays/replay_file.h"
#include "state/replays/replay_host.h"
#include "state/replays/replay_identity.h"
#include "state/replays/replay_session.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slots.h"
#include "state_fixture.h"
#include "support/bounded_run.h"
#include "support/scratch_dir.h"

namespace replay_session_test {

namespace {

constexpr uint32_t kFrames = 600;
constexpr uint32_t kFoldAddress = 0x100000;

uint64_t s_vblanks = 0;
std::vector<std::string> s_shown;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The scripted input of frame f (from 1): a button pattern that changes every few frames.
uint16_t scripted(uint32_t f) { return f % 7 < 3 ? uint16_t(0xFFFF & ~(1u << (f / 7 % 16))) : 0xFFFF; }

class ReplaySession : public ::testing::Test {
protected:
    void SetUp() override {
        statetest::boot_machine();
        savestate_slots_reset_for_test();
        savestate_requests_reset_for_test();
        savestate_configure(dir.path().c_str(), 0x1234u, 0x0A1B2C3Du, "scph1001", 0);
        disc_ = (dir.path() / "game.iso").string();
        std::ofstream(disc_, std::ios::binary) << std::string(4096, 'D');
        {
            std::lock_guard<std::mutex> lock(replay_identity_mutex());
            replay_identity_set_product("SLUS-00001", disc_.c_str(), "scph1001");
        }
        s_vblanks = 0;
        s_shown.clear();
        install_host();
        verdict_ = (dir.path() / "verdict.json").string();
        replay_session_set_verdict_path(verdict_.c_str());
    }
    void TearDown() override {
        replay_session_shutdown();
        replay_session_set_verdict_path(nullptr);
        replay_host_reset_for_test();
        memcard_reset_all();
        savestate_slots_reset_for_test();
        savestate_requests_reset_for_test();  // an anchored recording can end with its load pending
        {
            std::lock_guard<std::mutex> lock(replay_identity_mutex());
            replay_identity_set_product("", "", "");
        }
    }

    // The host as a run would register it; switches are read again.
    void install_host() {
        replay_host_reset_for_test();
        ReplayHostHooks hooks{};
        hooks.vblanks = [] { return s_vblanks; };
        hooks.show = [](const char* text, int) { s_shown.push_back(text); };
        replay_host_set_hooks(&hooks);
        replay_host_set_cpu(&cpu_);
    }
    // One frame of the machine: the boundary, then the guest folds the delivered word into RAM.
    int frame(uint16_t buttons) {
        const uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
        uint16_t out = 0xFFFF;
        uint8_t out_sticks[4] = {};
        const int delivered = replay_session_boundary(buttons, sticks, &out, out_sticks);
        if (delivered) {
            uint8_t* ram = memory_get_ram_ptr();
            uint32_t fold;
            std::memcpy(&fold, ram + kFoldAddress, 4);
            fold = (fold ^ out) * 16777619u;
            std::memcpy(ram + kFoldAddress, &fold, 4);
            psx_cycle_count += 564480 + (out & 0xFF);
        }
        ++s_vblanks;
        return delivered;
    }
    std::string ram_digest() {
        uint8_t d[32];
        psx_sha256_compute(memory_get_ram_ptr(), 2u << 20, d);
        return std::string(reinterpret_cast<char*>(d), 32);
    }
    // Records kFrames scripted frames from power-on into `path`; the RAM digest after each frame.
    std::vector<std::string> record(const std::string& path) {
        std::vector<std::string> digests;
        power_on();
        EXPECT_EQ(replay_session_record_power_on(path.c_str()), 1) << (s_shown.empty() ? "" : s_shown.back());
        for (uint32_t f = 1; f <= kFrames; ++f) {
            EXPECT_EQ(frame(scripted(f)), 1);
            digests.push_back(ram_digest());
        }
        EXPECT_EQ(replay_session_toggle_record(), 1);
        EXPECT_EQ(frame(0xFFFF), 0);
        EXPECT_EQ(replay_session_state(), 0);
        return digests;
    }
    // A recording as record() makes it, copied with one bit of frame 130's button word flipped;
    // the copy's path.
    std::string record_with_frame_130_changed() {
        const std::string path = (dir.path() / "run.psxrpl").string();
        record(path);
        // The 12-byte records end the file; frame 130's button word starts 4 bytes into its record.
        std::string bytes = read_text(path);
        const size_t at = bytes.size() - size_t(kFrames - 130 + 1) * 12 + 4;
        bytes[at] = char(bytes[at] ^ 0x01);
        const std::string changed = (dir.path() / "changed.psxrpl").string();
        std::ofstream(changed, std::ios::binary) << bytes;
        return changed;
    }
    // A fresh machine at power-on, as a new run would have it.
    void power_on() {
        statetest::boot_machine();
        psx_cycle_count = 0;
        s_vblanks = 0;
    }

    testsupport::ScratchDir dir{"replay-session"};
    std::string disc_, verdict_;
    CPUState cpu_{};
};

TEST_F(ReplaySession, ARecordingFromPowerOnPlaysBackInSync) {
    const std::string path = (dir.path() / "run.psxrpl").string();
    const std::vector<std::string> recorded = record(path);
    ASSERT_EQ(s_shown.back(), "Replay saved: run");

    power_on();
    ASSERT_EQ(replay_session_play_file(path.c_str()), 1) << read_text(verdict_);
    EXPECT_EQ(replay_session_state(), 4);
    EXPECT_EQ(replay_session_owns_p1(), 1);
    for (uint32_t f = 1; f <= kFrames; ++f) {
        ASSERT_EQ(frame(0xFFFF), 1) << "frame " << f;
        ASSERT_EQ(ram_digest(), recorded[f - 1]) << "frame " << f;
    }
    EXPECT_EQ(frame(0xFFFF), 0);
    EXPECT_EQ(replay_session_state(), 0);
    EXPECT_EQ(replay_session_last_result(), 1);
    EXPECT_EQ(replay_session_digests_checked(), kFrames / 60 + 1);
    EXPECT_EQ(replay_session_first_divergence(nullptr, nullptr), 0);
    EXPECT_EQ(s_shown.back(), "Replay finished (in sync)");
    const std::string verdict = read_text(verdict_);
    EXPECT_EQ(verdict.rfind("{\n  \"schema\": \"psxzorv-replay-verdict/1\",\n  \"result\": \"in_sync\",\n", 0), 0u)
        << verdict;
    EXPECT_NE(verdict.find("\"frames_played\": 600,\n  \"frames_total\": 600,\n  \"first_divergence_frame\": null,"),
              std::string::npos)
        << verdict;
    EXPECT_NE(verdict.find("\"differing_ram_pages\": 0,"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("\"power_on\": true,"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("  \"reason\": \"Replay finished (in sync)\"\n}\n"), std::string::npos) << verdict;
}

TEST_F(ReplaySession, OneChangedInputByteDivergesAtTheNextDigest) {
    const std::string changed = record_with_frame_130_changed();

    power_on();
    ASSERT_EQ(replay_session_play_file(changed.c_str()), 1) << read_text(verdict_);
    uint32_t played = 0;
    while (frame(0xFFFF)) ++played;
    EXPECT_EQ(played, kFrames);
    EXPECT_EQ(replay_session_last_result(), 2);
    uint32_t first = 0, parts = 0;
    ASSERT_EQ(replay_session_first_divergence(&first, &parts), 1);
    EXPECT_EQ(first, 180u);
    EXPECT_NE(parts & 1u, 0u);
    const std::string verdict = read_text(verdict_);
    EXPECT_NE(verdict.find("\"result\": \"diverged\""), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("\"first_divergence_frame\": 180,"), std::string::npos) << verdict;
    EXPECT_NE(s_shown.back().find("Replay finished (out of sync: "), std::string::npos) << s_shown.back();
}

TEST_F(ReplaySession, ThePlayerTakesOverOnlyAfterLettingGo) {
    const std::string path = (dir.path() / "run.psxrpl").string();
    record(path);
    power_on();
    ASSERT_EQ(replay_session_play_file(path.c_str()), 1);
    EXPECT_EQ(frame(0xFFBF), 1);  // held from the start: ignored
    EXPECT_EQ(frame(0xFFFF), 1);  // let go
    EXPECT_EQ(frame(0xFFBF), 0);  // pressed again: the player has control
    EXPECT_EQ(replay_session_state(), 0);
    EXPECT_EQ(replay_session_last_result(), 3);
    EXPECT_EQ(s_shown.back(), "Playback stopped: you have control");
    EXPECT_NE(read_text(verdict_).find("\"result\": \"stopped_by_input\""), std::string::npos);
}

TEST_F(ReplaySession, RefusedPlaybacksWriteAFailedVerdict) {
    const std::string path = (dir.path() / "run.psxrpl").string();
    record(path);
    struct Case {
        const char* name;
        std::string file;
        uint64_t vblanks;
        const char* reason;
    };
    const Case cases[] = {
        {"missing file", (dir.path() / "none.psxrpl").string(), 0, "Replay not played: cannot open the file"},
        {"late power-on", path, 5, "Replay not played: it starts at power-on: play it from startup (--replay FILE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_vblanks = c.vblanks;
        EXPECT_EQ(replay_session_play_file(c.file.c_str()), 0);
        EXPECT_EQ(replay_session_state(), 0);
        EXPECT_EQ(replay_session_last_result(), 4);
        EXPECT_EQ(s_shown.back(), c.reason);
        const std::string verdict = read_text(verdict_);
        EXPECT_NE(verdict.find("\"result\": \"failed\""), std::string::npos) << verdict;
        EXPECT_NE(verdict.find(std::string("\"reason\": \"") + c.reason + "\""), std::string::npos) << verdict;
    }
    // While a recording runs, playback is refused and still writes its verdict.
    s_vblanks = 0;
    ASSERT_EQ(replay_session_record_power_on((dir.path() / "second.psxrpl").string().c_str()), 1);
    std::remove(verdict_.c_str());
    EXPECT_EQ(replay_session_play_file(path.c_str()), 0);
    EXPECT_NE(read_text(verdict_).find("a replay is already recording or playing"), std::string::npos);
}

// A replay that is a FIFO or a link to /dev/zero is refused at once, with a line naming it.
TEST_F(ReplaySession, AReplayThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string fifo = (dir.path() / "fifo.psxrpl").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (dir.path() / "zero.psxrpl").string();
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const std::string& file : {fifo, zero}) {
        const testsupport::BoundedRun run = testsupport::run_bounded([&] {
            const int played = replay_session_play_file(file.c_str());
            std::printf("%d %s\n", played, s_shown.empty() ? "" : s_shown.back().c_str());
            return 0;
        });
        ASSERT_TRUE(run.finished) << file << " was waited on: " << run.output;
        const std::string text = "Replay not played: cannot open the file " + file + ": it is not a regular file";
        EXPECT_NE(run.output.find("replay: " + text + "\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\n0 " + text + "\n"), std::string::npos) << run.output;
    }
}

// A refusal that names a path in a deep folder is printed, shown and written to the verdict whole.
TEST_F(ReplaySession, RefusalsNameDeepPathsWhole) {
    // A folder where the replay belongs: refused with a reason that names it.
    const std::string file = (dir.path() / std::string(200, 'd') / std::string(200, 'e') / "run.psxrpl").string();
    std::filesystem::create_directories(file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(replay_session_play_file(file.c_str()), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = "Replay not played: cannot open the file " + file + ": it is a folder";
    EXPECT_NE(err.find("replay: " + text + "\n"), std::string::npos) << err;
    EXPECT_EQ(s_shown.back(), text);
    const std::string verdict = read_text(verdict_);
    EXPECT_NE(verdict.find("\"reason\": \"" + text + "\""), std::string::npos) << verdict;
}

TEST_F(ReplaySession, RecordingRefusalsAndEmptyRecordings) {
    const std::string path = (dir.path() / "a.psxrpl").string();
    // From power-on only at the first vertical blank.
    s_vblanks = 3;
    EXPECT_EQ(replay_session_record_power_on(path.c_str()), 0);
    EXPECT_EQ(s_shown.back(), "Replay not recorded: a replay from power-on must start at boot");
    // A stop at the first boundary saves nothing.
    s_vblanks = 0;
    ASSERT_EQ(replay_session_record_power_on(path.c_str()), 1);
    EXPECT_EQ(replay_session_rec_visible(1250), 1);
    EXPECT_EQ(replay_session_rec_visible(1750), 0);
    replay_session_toggle_record();
    EXPECT_EQ(frame(0xFFFF), 0);
    EXPECT_EQ(s_shown.back(), "Replay not saved: nothing was recorded");
    EXPECT_FALSE(std::ifstream(path).good());
    // An existing file is never a recording target; without savestate slots nothing records.
    std::ofstream(path) << "x";
    s_vblanks = 0;
    EXPECT_EQ(replay_session_record_power_on(path.c_str()), 0);
    // A mouse in a port refuses recording.
    sio_set_port_device(0, 1);
    EXPECT_EQ(replay_session_record_power_on((dir.path() / "b.psxrpl").string().c_str()), 0);
    EXPECT_EQ(s_shown.back(), "Replay not recorded: port 1 needs a pad or the keyboard");
    sio_set_port_device(0, 0);
    savestate_slots_reset_for_test();
    EXPECT_EQ(replay_session_record_power_on((dir.path() / "b.psxrpl").string().c_str()), 0);
    EXPECT_EQ(s_shown.back(), "Replay not recorded: save states are not available for this game");
    EXPECT_EQ(replay_session_toggle_record(), 0);
    EXPECT_EQ(s_shown.back(), "Replay not recorded: save states are not available");
}

TEST_F(ReplaySession, ShutdownWritesTheFramesUpToTheLastBoundary) {
    const std::string path = (dir.path() / "cut.psxrpl").string();
    power_on();
    ASSERT_EQ(replay_session_record_power_on(path.c_str()), 1);
    for (int f = 1; f <= 10; ++f) frame(scripted(f));
    replay_session_shutdown();
    EXPECT_EQ(replay_session_state(), 0);
    power_on();
    ASSERT_EQ(replay_session_play_file(path.c_str()), 1);
    uint32_t played = 0;
    while (frame(0xFFFF)) ++played;
    EXPECT_EQ(played, 9u);  // the entry of the last boundary is not part of the file
    EXPECT_EQ(replay_session_last_result(), 1);
}

// Shutdown after the first boundary of a recording holds one entry and no complete frame: the
// write fails with "frame count" and leaves no file. The hotkey during playback does not record,
// and a slot above 11 is empty.
TEST_F(ReplaySession, EdgesOfShutdownHotkeyAndSlots) {
    const std::string one = (dir.path() / "one.psxrpl").string();
    power_on();
    ASSERT_EQ(replay_session_record_power_on(one.c_str()), 1);
    ASSERT_EQ(frame(0xFFFF), 1);
    testing::internal::CaptureStderr();
    replay_session_shutdown();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(replay_session_state(), 0);
    EXPECT_EQ(s_shown.back(), "Replay not saved: frame count");
    EXPECT_NE(err.find("replay: Replay not saved: frame count (" + one + ")\n"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(one));

    const std::string three = (dir.path() / "three.psxrpl").string();
    power_on();
    ASSERT_EQ(replay_session_record_power_on(three.c_str()), 1);
    for (int f = 1; f <= 4; ++f) frame(scripted(f));
    replay_session_shutdown();
    power_on();
    ASSERT_EQ(replay_session_play_file(three.c_str()), 1);
    EXPECT_EQ(replay_session_toggle_record(), 0);
    EXPECT_EQ(s_shown.back(), "Replay playing: take over to record");
    EXPECT_EQ(replay_session_state(), 4);
    replay_session_shutdown();
    EXPECT_EQ(replay_session_last_result(), 0);
    EXPECT_NE(read_text(verdict_).find("\"result\": \"incomplete\""), std::string::npos);

    EXPECT_EQ(replay_session_play_slot(12), 0);
    EXPECT_EQ(s_shown.back(), "Replay not played: that slot is empty");
}

// A recorded digest that differs: audio/video alone keeps the replay in sync (reported at its
// frame), a core divergence is judged even after it, though the end state matches.
TEST_F(ReplaySession, DigestDivergencesAndTheirVerdicts) {
    const std::string path = (dir.path() / "run.psxrpl").string();
    record(path);
    const std::string bytes = read_text(path);
    // The digest table: records of frame, core, audio/video, auxiliary, extension every 60 frames.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    size_t at = std::string::npos;
    for (size_t i = bytes.find(u32(120)); i != std::string::npos; i = bytes.find(u32(120), i + 1)) {
        if (i >= 20 && bytes.compare(i - 20, 4, u32(60)) == 0 && bytes.compare(i + 20, 4, u32(180)) == 0) at = i;
    }
    ASSERT_NE(at, std::string::npos) << "digest record of frame 120";
    const struct {
        const char* name;
        std::vector<size_t> fields;  // 1 core, 2 audio/video of the records changed
        int result;
        const char* parts;
        const char* verdict;
        const char* shown;
    } cases[] = {
        {"av", {at + 8}, 1, "av", "\"result\": \"in_sync\"", "Replay finished (in sync)"},
        {"av then core", {at + 8, at + 20 + 4}, 2, "core,av", "\"result\": \"diverged\"",
         "Replay finished (out of sync: 0 RAM pages, cycle +0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed = bytes;
        for (size_t field : c.fields) changed[field] = char(changed[field] ^ 0x5A);
        const std::string file = (dir.path() / (std::string(c.name) + ".psxrpl")).string();
        std::ofstream(file, std::ios::binary) << changed;
        power_on();
        ASSERT_EQ(replay_session_play_file(file.c_str()), 1) << read_text(verdict_);
        testing::internal::CaptureStdout();
        while (frame(0xFFFF)) {
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(replay_session_last_result(), c.result);
        uint32_t first = 0, parts = 0;
        ASSERT_EQ(replay_session_first_divergence(&first, &parts), 1);
        EXPECT_EQ(first, 120u);
        EXPECT_NE(out.find(std::string("first_divergence=120 divergence_parts=") + c.parts + "\n"), std::string::npos)
            << out;
        const std::string verdict = read_text(verdict_);
        EXPECT_NE(verdict.find(c.verdict), std::string::npos) << verdict;
        EXPECT_NE(verdict.find("\"first_divergence_frame\": 120,"), std::string::npos) << verdict;
        EXPECT_EQ(s_shown.back(), c.shown);
    }
}

// With PSX_REPLAY_NO_DIGESTS no digest is checked and the verdict rests on the end state alone.
TEST_F(ReplaySession, WithoutDigestsTheEndStateDecides) {
    const std::string changed = record_with_frame_130_changed();
    const std::string path = (dir.path() / "run.psxrpl").string();  // the recording as made

    testsupport::ScopedEnv off("PSX_REPLAY_NO_DIGESTS", "1");
    install_host();
    const struct {
        std::string file;
        int result;
        const char* verdict;
    } cases[] = {{path, 1, "\"result\": \"in_sync\""}, {changed, 2, "\"result\": \"diverged\""}};
    for (const auto& c : cases) {
        power_on();
        ASSERT_EQ(replay_session_play_file(c.file.c_str()), 1) << read_text(verdict_);
        while (frame(0xFFFF)) {
        }
        EXPECT_EQ(replay_session_last_result(), c.result) << c.file;
        EXPECT_EQ(replay_session_digests_checked(), 0u);
        const std::string verdict = read_text(verdict_);
        EXPECT_NE(verdict.find(c.verdict), std::string::npos) << verdict;
        EXPECT_NE(verdict.find("\"first_divergence_frame\": null,\n  \"divergence_parts\": null,\n  \"digests_checked\": 0,"),
                  std::string::npos)
            << verdict;
    }
}

// Two presses of the replay key in one frame: the anchored recording starts, the stop waits for the
// anchor, and the anchor boundary cancels it without writing anything.
TEST_F(ReplaySession, TwoPressesInOneFrameCancelAtTheAnchor) {
    savestate_set_resume_for_test([](uint32_t) {});
    cpu_.pc = 0x80012000u;
    ASSERT_EQ(replay_session_toggle_record(), 1) << (s_shown.empty() ? "" : s_shown.back());
    EXPECT_EQ(replay_session_state(), 1);
    EXPECT_EQ(replay_session_toggle_record(), 1);
    EXPECT_EQ(frame(0xFFFF), 0);  // the anchor is not saved yet
    EXPECT_EQ(replay_session_state(), 1);
    savestate_poll(&cpu_, cpu_.pc);
    EXPECT_EQ(frame(0xFFFF), 0);
    EXPECT_EQ(replay_session_state(), 0);
    EXPECT_EQ(s_shown.back(), "Replay cancelled");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().extension(), ".psxrpl") << entry.path();
    }
    savestate_set_resume_for_test(nullptr);
}

// An anchored recording keeps the native overlay code fixed from its anchor request until the
// session is idle again; native execution then returns to what it was.
TEST_F(ReplaySession, AnchoredRecordingHoldsTheOverlayTier) {
    savestate_set_resume_for_test([](uint32_t) {});
    overlay_loader_init("", "", 0);
    cpu_.pc = 0x80012000u;
    ASSERT_EQ(replay_session_toggle_record(), 1) << (s_shown.empty() ? "" : s_shown.back());
    OverlayTierWitness w{};
    overlay_loader_tier_witness(&w, sizeof w);
    EXPECT_EQ(w.replay_holds, 1u);
    EXPECT_EQ(w.native_exec, 0u);
    EXPECT_EQ(overlay_loader_load_frozen(), 1);
    savestate_poll(&cpu_, cpu_.pc);
    frame(0xFFFF);  // the anchor boundary
    ASSERT_EQ(replay_session_state(), 2);
    EXPECT_EQ(overlay_loader_load_frozen(), 1);
    replay_session_shutdown();
    EXPECT_EQ(replay_session_state(), 0);
    overlay_loader_tier_witness(&w, sizeof w);
    EXPECT_EQ(w.replay_holds, 0u);
    EXPECT_EQ(w.intervals, 1u);
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
    EXPECT_EQ(overlay_loader_get_native_exec(), 1);
    savestate_set_resume_for_test(nullptr);
}

// An anchored recording stopped at the boundary after its anchor boundary holds one frame; a
// shutdown while the anchor save is pending writes nothing.
TEST_F(ReplaySession, AnchoredRecordingEdgesWriteOneFrameOrNothing) {
    savestate_set_resume_for_test([](uint32_t) {});
    cpu_.pc = 0x80012000u;
    ASSERT_EQ(replay_session_toggle_record(), 1) << (s_shown.empty() ? "" : s_shown.back());
    EXPECT_EQ(frame(0xFFFF), 0);  // the anchor is not saved yet
    savestate_poll(&cpu_, cpu_.pc);
    frame(0xFFFF);  // the anchor boundary
    ASSERT_EQ(replay_session_state(), 2);
    EXPECT_EQ(replay_session_toggle_record(), 1);
    testing::internal::CaptureStdout();
    frame(0xFFFF);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(replay_session_state(), 0);
    EXPECT_NE(out.find("replay_recorded: path="), std::string::npos) << out;
    EXPECT_NE(out.find(" frames=1 steps=1\n"), std::string::npos) << out;

    ASSERT_EQ(replay_session_toggle_record(), 1);
    EXPECT_EQ(frame(0xFFFF), 0);
    EXPECT_EQ(replay_session_state(), 1) << "the anchor save is pending";
    size_t before = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        before += entry.path().extension() == ".psxrpl" ? 1 : 0;
    }
    replay_session_shutdown();
    EXPECT_EQ(replay_session_state(), 0);
    size_t after = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        after += entry.path().extension() == ".psxrpl" ? 1 : 0;
    }
    EXPECT_EQ(after, before) << "nothing written";
    savestate_set_resume_for_test(nullptr);
}

// Input that changes every frame stops the recording at 65,536 changes; the file keeps them all.
TEST_F(ReplaySession, ARecordingStopsAtItsLengthLimit) {
    const std::string path = (dir.path() / "long.psxrpl").string();
    power_on();
    ASSERT_EQ(replay_session_record_power_on(path.c_str()), 1);
    uint32_t recorded = 0;
    testing::internal::CaptureStdout();
    while (recorded <= 70000 && frame(recorded % 2 ? 0xFFFE : 0xFFFD)) ++recorded;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorded, 65536u);
    EXPECT_EQ(replay_session_state(), 0);
    ASSERT_GE(s_shown.size(), 2u);
    EXPECT_EQ(s_shown[s_shown.size() - 2], "Replay stopped: length limit reached");
    EXPECT_EQ(s_shown.back(), "Replay saved: long");
    EXPECT_NE(out.find("replay_recorded: path=" + path + " frames=65536 steps=65536\n"), std::string::npos) << out;
}

// The entry store, fed directly so that the frame limit is reached without emulating a frame:
// constant input fills 1,000,000 entries as one step and the next entry is refused; at 65,536
// changes a repeat is still taken and a change is not.
TEST(ReplayEntries, TheStoreStopsAtItsFrameAndStepLimits) {
    std::vector<uint8_t> entries(size_t(kReplayMaxFrames) * 6 + 6);
    const uint8_t still[6] = {0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80};
    uint32_t steps = 0;
    uint32_t count = 0;
    while (count <= kReplayMaxFrames && replay_entry_store(entries.data(), count, &steps, still)) ++count;
    EXPECT_EQ(count, kReplayMaxFrames);
    EXPECT_EQ(steps, 1u);
    EXPECT_EQ(std::memcmp(&entries[size_t(count - 1) * 6], still, 6), 0);
    EXPECT_EQ(entries[size_t(count) * 6 + 2], 0u) << "the refused entry was stored";

    steps = count = 0;
    uint8_t changing[6] = {0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80};
    for (; count < kReplayMaxSteps; ++count) {
        changing[2] = uint8_t(count % 2 ? 0x00 : 0xFF);
        ASSERT_EQ(replay_entry_store(entries.data(), count, &steps, changing), 1) << count;
    }
    EXPECT_EQ(steps, kReplayMaxSteps);
    EXPECT_EQ(replay_entry_store(entries.data(), count, &steps, changing), 1) << "a repeat at the step limit";
    ++count;
    changing[2] ^= 0xFF;
    EXPECT_EQ(replay_entry_store(entries.data(), count, &steps, changing), 0);
    EXPECT_EQ(steps, kReplayMaxSteps);
}

TEST(ReplayVerdict, PartsTextLineValueAndJsonStrings) {
    const std::pair<uint32_t, const char*> parts[] = {{0, "none"}, {1, "core"}, {2, "av"}, {5, "core,aux"}, {15, "core,av,aux,ext"}};
    for (const auto& [mask, text] : parts) {
        char buffer[32];
        EXPECT_STREQ(digest_parts_text(mask, buffer), text);
    }
    char value[16];
    line_value("exe_sha256=ab\nplatform=linux-x86_64\nplatform_x=no\n", "platform", value, sizeof value);
    EXPECT_STREQ(value, "linux-x86_64");
    line_value("codegen=\ncodegen=1\n", "codegen", value, sizeof value);  // the line must be longer than the name
    EXPECT_STREQ(value, "");
    line_value(nullptr, "codegen", value, sizeof value);
    EXPECT_STREQ(value, "");
    line_value("bios_crc32=0123456789abcdef", "bios_crc32", value, 5);
    EXPECT_STREQ(value, "0123");

    const std::string path = testing::TempDir() + "/replay_json_string.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    replay_json_string(f, "a\tb\"c\\d\x01");
    std::fclose(f);
    EXPECT_EQ(read_text(path), "\"a\\u0009b\\\"c\\\\d\\u0001\"");
    std::remove(path.c_str());
}

TEST(ReplayHostSettings, ApplyingATextCollectsWhatThisBuildCannotReproduce) {
    replay_host_reset_for_test();
    char differences[64];
    replay_settings_apply_text("future_key=1\nmods=somemod\nlow_ram_stores=some\nno equals sign\n", differences,
                               sizeof differences);
    EXPECT_STREQ(differences, "future_key, enabled mods, low_ram_stores");
    replay_settings_apply_text("mods=none\nlow_ram_stores=all", differences, sizeof differences);
    EXPECT_STREQ(differences, "");
    // A zero instant rate leaves the rate as it was.
    cdrom_set_instant_rate(16);
    replay_settings_apply_text("cd_instant_rate=0\n", nullptr, 0);
    EXPECT_EQ(cdrom_get_instant_rate(), 16);
    replay_settings_apply_text("cd_instant_rate=8\n", nullptr, 0);
    EXPECT_EQ(cdrom_get_instant_rate(), 8);
    cdrom_set_instant_rate(32);
}

}  // namespace

}  // namespace replay_session_test
