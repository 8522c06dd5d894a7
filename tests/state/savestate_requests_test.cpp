// Savestate requests: request rules, the poll's save and load with rollback, blobs, anchors,
// checkpoints and the status record.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <thread>
#include <string>

#include "runtime/atomic_write.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/clock/scheduler.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "state/netplay.h"
#include "state/savestates/mod_snapshot_hooks.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slot_writer.h"
#include "state/savestates/savestate_slots.h"
#include "state_fixture.h"
#include "support/bounded_run.h"
#include "support/read_only_mount.h"
#include "support/scratch_dir.h"

namespace savestate_requests_test {

namespace {

using namespace statetest;

constexpr uint32_t kPc = 0x80012000u;

int g_resumed = 0;
uint32_t g_resumed_pc = 0;
std::vector<std::string> g_notices;

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds writes of slot 1 on the writer thread until released.
std::atomic<bool> g_slot1_entered{false};
std::atomic<bool> g_slot1_released{false};
int hold_slot1(const char* target) {
    if (std::strstr(target, "_slot01.") != nullptr) {
        g_slot1_entered = true;
        while (!g_slot1_released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

// Delays writes of slot 3 and slot 5 so that they are still running when the test goes on.
int slow_slots(const char* target) {
    if (std::strstr(target, "_slot03.") != nullptr || std::strstr(target, "_slot05.") != nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return 0;
}

// Lets the slot writer finish and a poll report what it wrote.
void settle_writes(CPUState& cpu) {
    savestate_slot_writes_wait();
    savestate_poll(&cpu, kPc);
}

class Requests : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        savestate_slots_reset_for_test();
        savestate_requests_reset_for_test();
        savestate_set_resume_for_test([](uint32_t pc) {
            ++g_resumed;
            g_resumed_pc = pc;
        });
        SavestateFrontendHooks hooks = {};
        hooks.notify = [](int is_load, int slot, int ok) {
            g_notices.push_back(std::string(is_load ? "load " : "save ") + std::to_string(slot) + (ok ? " ok" : " failed"));
        };
        hooks.refused = [](int, int, const char* text) { g_notices.push_back(text); };
        savestate_set_frontend_hooks(&hooks);
        g_resumed = 0;
        g_resumed_pc = 0;
        g_notices.clear();
        savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
        cpu.pc = kPc;
    }
    void TearDown() override {
        savestate_slots_reset_for_test();
        savestate_requests_reset_for_test();
        atomic_write_set_fault(nullptr);
        state_set_mod_snapshot_hooks(nullptr);
    }
    // The slot file, or empty.
    std::vector<uint8_t> slot_bytes(int slot) {
        char path[SAVESTATE_PATH_BYTES];
        EXPECT_EQ(savestate_slot_path(slot, path, sizeof path), 1);
        return read_file(path);
    }
    // What a direct save of the machine writes.
    std::vector<uint8_t> direct_save(const CPUState& machine) {
        const std::string path = dir.file("direct.pst");
        EXPECT_EQ(boot_state_save(&machine, kIntegrity, kEntry, path.c_str()), 1);
        return read_file(path);
    }
    testsupport::ScratchDir dir{"requests"};
};

TEST_F(Requests, SlotRangeAndIdleStatus) {
    EXPECT_EQ(savestate_request_save(13), 0);
    EXPECT_EQ(g_psx_savestate_pending, 0);
    char json[256];
    savestate_status_json(json, sizeof json);
    EXPECT_STREQ(json, "\"generation\":0,\"pending\":0,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":-1,\"polls\":0,\"wait\":\"\"");
    EXPECT_EQ(savestate_request_save(12), 1) << "12 is the quick slot";
    savestate_status_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"pending\":1"), std::string::npos);
    EXPECT_NE(std::string(json).find("\"wait\":\"boundary\""), std::string::npos);
}

int g_mods_ready = 1;

TEST_F(Requests, RequestsWaitWhileModProvidersCannotCapture) {
    const StateModSnapshotHooks mods = {
        [] { return g_mods_ready; },
        [] { return 0u; },
        [](uint32_t stored) { return stored == 0 ? 1 : 0; },
        [](uint8_t**, size_t*) { return 1; },
        [](const uint8_t*, size_t) { return 0; },
        [](const uint8_t*, size_t) { return 0; },
        [](const uint8_t*, size_t) {},
    };
    state_set_mod_snapshot_hooks(&mods);
    g_mods_ready = 0;
    ASSERT_EQ(savestate_request_save(2), 1);
    savestate_poll(&cpu, kPc);
    char json[256];
    savestate_status_json(json, sizeof json);
    EXPECT_NE(std::string(json).find("\"wait\":\"mod_snapshot\""), std::string::npos) << json;
    EXPECT_EQ(g_psx_savestate_pending, 1);
    g_mods_ready = 1;
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    EXPECT_EQ(savestate_slot_exists(2), 1);
    EXPECT_EQ(g_psx_savestate_pending, 0);
}

TEST_F(Requests, SaveThenLoadRestoresTheMachineAndResumes) {
    scramble(cpu, 1);
    cpu.pc = kPc;
    const MachineImage saved = capture(cpu);
    ASSERT_EQ(savestate_request_save(3), 1);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    EXPECT_EQ(g_psx_savestate_pending, 0);
    EXPECT_EQ(savestate_last_save_pc(), kPc);
    EXPECT_EQ(savestate_slot_exists(3), 1);
    ASSERT_EQ(g_notices, std::vector<std::string>{"save 3 ok"});
    std::vector<uint32_t> thumb(SAVESTATE_THUMB_W * SAVESTATE_THUMB_H);
    EXPECT_EQ(savestate_read_thumb(3, thumb.data(), SAVESTATE_THUMB_W, SAVESTATE_THUMB_H), 1);

    scramble(cpu, 2);
    cpu.pc = kPc + 4;
    ASSERT_EQ(savestate_request_load(3), 1);
    savestate_poll(&cpu, kPc + 4);
    EXPECT_EQ(g_resumed, 1);
    EXPECT_EQ(g_resumed_pc, kPc);
    EXPECT_TRUE(capture(cpu) == saved);
    EXPECT_EQ(savestate_take_load_completed(), 1);
    EXPECT_EQ(savestate_take_load_completed(), 0);
    SavestateStatus status;
    savestate_get_status(&status);
    EXPECT_EQ(status.generation, 2u);
    EXPECT_EQ(status.last_result, 1);
    EXPECT_EQ(status.last_operation, 1);
}

TEST_F(Requests, RefusedLoadLeavesTheRunningMachine) {
    scramble(cpu, 1);
    cpu.pc = kPc;
    ASSERT_EQ(savestate_request_save(0), 1);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    char path[SAVESTATE_PATH_BYTES];
    ASSERT_EQ(savestate_slot_path(0, path, sizeof path), 1);
    // A state from another game entry passes nothing.
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    std::filesystem::rename(path, std::string(path) + ".keep");
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry + 4, "scph1001", 0);
    char other[SAVESTATE_PATH_BYTES];
    ASSERT_EQ(savestate_slot_path(0, other, sizeof other), 1);
    std::filesystem::rename(std::string(path) + ".keep", other);

    scramble(cpu, 2);
    cpu.pc = kPc;
    const MachineImage running = capture(cpu);
    ASSERT_EQ(savestate_request_load(0), 1);
    savestate_poll(&cpu, kPc);
    EXPECT_EQ(g_resumed, 0);
    EXPECT_TRUE(capture(cpu) == running);
    EXPECT_EQ(savestate_take_load_failed(), 1);
    EXPECT_EQ(g_notices.back(), "load 0 failed");
}

// A slot file refused before anything is read into the machine names why on one line.
TEST_F(Requests, RefusedSlotLoadNamesItsReason) {
    struct Case {
        const char* name;
        uint32_t pc;
        void (*spoil)(std::vector<uint8_t>&);
        const char* line;
    };
    const Case cases[] = {
        {"resume pc", 0x80000080u, [](std::vector<uint8_t>&) {},
         "savestate: LOAD FAILED slot 4 (resume pc=0x80000080 refused) <- "},
        {"magic", kPc, [](std::vector<uint8_t>& b) { pst_store_u32(b.data(), 0x12345678u); },
         "savestate: LOAD FAILED slot 4 (header: magic=12345678(want 50535842)) <- "},
        {"entry", kPc, [](std::vector<uint8_t>& b) { pst_store_u32(b.data() + 12, kEntry + 8); },
         "savestate: LOAD FAILED slot 4 (header: entry=80010008(want 80010000)) <- "},
        {"truncated", kPc, [](std::vector<uint8_t>& b) { b.resize(100); },
         "savestate: LOAD FAILED slot 4 (no readable CPU state) <- "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu.pc = c.pc;
        std::vector<uint8_t> state = save_raw(cpu);
        c.spoil(state);
        ASSERT_EQ(savestate_write_slot(4, state.data(), state.size()), 1);
        cpu.pc = kPc;
        const MachineImage running = capture(cpu);
        ASSERT_EQ(savestate_request_load(4), 1);
        testing::internal::CaptureStderr();
        savestate_poll(&cpu, kPc);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(err.find("LOADED"), std::string::npos) << err;
        EXPECT_TRUE(capture(cpu) == running);
        EXPECT_EQ(savestate_take_load_failed(), 1);
    }
}

// A slot file that is a FIFO (loaded, say, through the debug server) is refused at once with a line
// naming it: waiting for a writer would stop the emulation thread, and the server with it, for good.
TEST_F(Requests, AFifoAsTheSlotFileIsRefusedWithoutWaiting) {
    char path[SAVESTATE_PATH_BYTES];
    ASSERT_EQ(savestate_slot_path(4, path, sizeof path), 1);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(::mkfifo(path, 0600), 0);
    const MachineImage running = capture(cpu);
    const testsupport::BoundedRun run = testsupport::run_bounded([&] {
        if (savestate_request_load(4) != 1) return 2;
        savestate_poll(&cpu, kPc);
        return savestate_take_load_failed() == 1 && capture(cpu) == running ? 0 : 1;
    });
    ASSERT_TRUE(run.finished) << "the load waited on the FIFO: " << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("boot_state: reject — ") + path + ": it is not a regular file\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("LOADED"), std::string::npos) << run.output;
}

// A run on the legacy fiber scheduler saves, but refuses every load with its notice.
TEST_F(Requests, LegacySchedulerRefusesLoads) {
    ASSERT_EQ(savestate_request_save(0), 1);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    psx_guest_threads_env_reset_for_test();
    psx_hle_scheduler_set_default(0);
    const bool legacy = psx_hle_scheduler_enabled() == 0;
    const int accepted = savestate_request_load(0);
    const int pending = g_psx_savestate_pending;
    psx_hle_scheduler_set_default(1);
    psx_guest_threads_env_reset_for_test();
    ASSERT_TRUE(legacy) << "PSX_HLE_SCHEDULER in the environment overrides the default";
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(g_notices.back(), "Cannot load: this run uses the legacy thread scheduler");
}

// A slot saved on disc 2 while disc 1 runs: without a way to mount disc 2 the load is refused and
// the machine stays as it runs; with one, the state loads and disc 2 becomes the scope.
TEST_F(Requests, SlotOfAnotherDiscNeedsItsDiscMounted) {
    const int roster[] = {1, 2};
    savestate_set_disc_roster(roster, 2);
    savestate_set_disc_scope(2);
    scramble(cpu, 3);
    cpu.pc = kPc;
    const MachineImage saved = capture(cpu);
    ASSERT_EQ(savestate_request_save(0), 1);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    savestate_set_disc_scope(1);
    ASSERT_EQ(savestate_slot_disc(0), 2);

    scramble(cpu, 4);
    cpu.pc = kPc;
    const MachineImage running = capture(cpu);
    ASSERT_EQ(savestate_request_load(0), 1);
    savestate_poll(&cpu, kPc);
    EXPECT_TRUE(capture(cpu) == running);
    EXPECT_EQ(savestate_take_load_failed(), 1);
    EXPECT_NE(std::find(g_notices.begin(), g_notices.end(),
                        "Slot 1 needs disc 2: this state cannot be loaded by this build"),
              g_notices.end());

    static int mounted = 0;
    mounted = 0;
    SavestateFrontendHooks hooks = {};
    hooks.refused = [](int, int, const char* text) { g_notices.push_back(text); };
    hooks.mount_disc = [](int disc, char*, size_t) {
        mounted = disc;
        return 1;
    };
    savestate_set_frontend_hooks(&hooks);
    ASSERT_EQ(savestate_request_load(0), 1);
    savestate_poll(&cpu, kPc);
    EXPECT_EQ(mounted, 2);
    EXPECT_EQ(g_resumed, 1);
    EXPECT_TRUE(capture(cpu) == saved);
    EXPECT_EQ(savestate_disc_scope(), 2);
    savestate_set_frontend_hooks(nullptr);
}

// A refused content plan closes saves and loads alike until a valid scope is set.
TEST_F(Requests, ContentPlanGateRefusesUntilAValidScope) {
    EXPECT_EQ(savestate_set_content_scope("not a digest"), 0);
    EXPECT_EQ(savestate_request_save(0), 0);
    EXPECT_EQ(g_notices.back(), "Save states require a verified content plan");
    g_notices.clear();
    EXPECT_EQ(savestate_request_load(0), 0);
    EXPECT_EQ(g_notices.back(), "Save states require a verified content plan");
    EXPECT_EQ(g_psx_savestate_pending, 0);
    EXPECT_EQ(savestate_set_content_scope(std::string(64, 'a').c_str()), 1);
    EXPECT_EQ(savestate_request_save(0), 1);
}

// Before the store is configured every request is refused with the store's notice, and nothing pends.
TEST_F(Requests, AnUnconfiguredStoreRefusesSavesLoadsAndBlobs) {
    savestate_slots_reset_for_test();
    const std::vector<uint8_t> state = save_raw(cpu);
    testing::internal::CaptureStderr();
    EXPECT_EQ(savestate_request_save(0), 0);
    EXPECT_EQ(savestate_request_load(0), 0);
    EXPECT_EQ(savestate_request_load_blob_protocol(state.data(), state.size()), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_notices, std::vector<std::string>(3, "Save states are not available yet"));
    EXPECT_NE(log.find("savestate: not configured\n"), std::string::npos) << log;
    EXPECT_NE(log.find("savestate: load_blob — not configured\n"), std::string::npos) << log;
    EXPECT_EQ(g_psx_savestate_pending, 0);
    EXPECT_EQ(savestate_pending(), 0);
}

// A blob is staged only when it has bytes, at most 64 MiB of them, and the run can load states; the
// size is checked before any byte is read.
TEST_F(Requests, BlobsThatCannotBeStagedAreRefused) {
    const std::vector<uint8_t> state = save_raw(cpu);
    const struct {
        const char* name;
        const uint8_t* bytes;
        size_t size;
        bool legacy;
    } cases[] = {
        {"no bytes", nullptr, state.size(), false},
        {"empty", state.data(), 0, false},
        {"over 64 MiB", state.data(), size_t(64) * 1024 * 1024 + 1, false},
        {"legacy scheduler", state.data(), state.size(), true},
    };
    for (const auto& c : cases) {
        psx_guest_threads_env_reset_for_test();
        psx_hle_scheduler_set_default(c.legacy ? 0 : 1);
        const bool legacy = psx_hle_scheduler_enabled() == 0;
        testing::internal::CaptureStderr();
        const int loud = savestate_request_load_blob_protocol(c.bytes, c.size);
        const int quiet = savestate_request_load_blob_quiet(c.bytes, c.size);
        testing::internal::GetCapturedStderr();
        const int pending = g_psx_savestate_pending;
        psx_hle_scheduler_set_default(1);
        psx_guest_threads_env_reset_for_test();
        ASSERT_EQ(legacy, c.legacy) << "PSX_HLE_SCHEDULER in the environment overrides the default";
        EXPECT_EQ(loud, 0) << c.name;
        EXPECT_EQ(quiet, 0) << c.name;
        EXPECT_EQ(pending, 0) << c.name;
    }
    EXPECT_TRUE(g_notices.empty());
    EXPECT_EQ(savestate_request_load_blob_protocol(state.data(), state.size()), 1) << "the same blob, stageable";
}

// An anchor is refused while another request pends and on the legacy scheduler.
TEST_F(Requests, AnchorWaitsForPendingRequestsAndNeedsTheHleScheduler) {
    ASSERT_EQ(savestate_request_save(2), 1);
    EXPECT_EQ(savestate_request_anchor(), 0);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    psx_guest_threads_env_reset_for_test();
    psx_hle_scheduler_set_default(0);
    const bool legacy = psx_hle_scheduler_enabled() == 0;
    const int accepted = savestate_request_anchor();
    psx_hle_scheduler_set_default(1);
    psx_guest_threads_env_reset_for_test();
    ASSERT_TRUE(legacy) << "PSX_HLE_SCHEDULER in the environment overrides the default";
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(g_psx_savestate_pending, 0);
    EXPECT_EQ(savestate_request_anchor(), 1);
}

TEST_F(Requests, BlobWithRefusedResumePcLeavesTheMachine) {
    cpu.pc = 0x80000080u;
    const std::vector<uint8_t> state = save_raw(cpu);
    scramble(cpu, 4);
    cpu.pc = kPc;
    const MachineImage running = capture(cpu);
    ASSERT_EQ(savestate_request_load_blob_protocol(state.data(), state.size()), 1);
    savestate_poll(&cpu, kPc);
    EXPECT_EQ(g_resumed, 0);
    EXPECT_TRUE(capture(cpu) == running);
    EXPECT_EQ(savestate_take_load_failed(), 1);
}

TEST_F(Requests, StagedBlobIsLoadedAndTheProtocolSlotLoadDiscardsIt) {
    scramble(cpu, 1);
    cpu.pc = kPc;
    const MachineImage blob_machine = capture(cpu);
    const std::vector<uint8_t> state = save_raw(cpu);
    scramble(cpu, 2);
    cpu.pc = kPc;
    ASSERT_EQ(savestate_request_load_blob_protocol(state.data(), state.size()), 1);
    ASSERT_EQ(savestate_request_load(5), 1);
    savestate_poll(&cpu, kPc);
    EXPECT_EQ(g_resumed, 1);
    EXPECT_TRUE(capture(cpu) == blob_machine);

    ASSERT_EQ(savestate_request_load_blob_protocol(state.data(), state.size()), 1);
    ASSERT_EQ(savestate_request_load_protocol(5), 1);
    savestate_poll(&cpu, kPc);
    EXPECT_EQ(g_resumed, 1) << "slot 5 has no file, and the blob was discarded";
    EXPECT_EQ(savestate_take_load_failed(), 1);
}

TEST_F(Requests, AnchorIsTakenOnceAfterItsReload) {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(savestate_request_anchor(), 1);
    EXPECT_EQ(savestate_request_load(1), 0) << "no load while an anchor is requested";
    EXPECT_EQ(savestate_take_anchor(&bytes, &size), 0);
    // One poll saves the anchor, stages it and reloads it.
    savestate_poll(&cpu, kPc);
    EXPECT_EQ(g_resumed, 1);
    ASSERT_EQ(savestate_take_anchor(&bytes, &size), 1);
    EXPECT_GT(size, 36u);
    std::free(bytes);
    EXPECT_EQ(savestate_take_anchor(&bytes, &size), 0);
}

TEST_F(Requests, CheckpointGetsTheResumePcAndStamps) {
    static uint32_t pc, integrity, entry;
    pc = integrity = entry = 0;
    ASSERT_EQ(savestate_request_checkpoint([](const CPUState* c, uint32_t i, uint32_t e) {
                  pc = c->pc;
                  integrity = i;
                  entry = e;
              }),
              1);
    EXPECT_EQ(savestate_request_checkpoint([](const CPUState*, uint32_t, uint32_t) {}), 0);
    savestate_poll(&cpu, kPc);
    EXPECT_EQ(pc, kPc);
    EXPECT_EQ(integrity, kIntegrity);
    EXPECT_EQ(entry, kEntry);
}

TEST_F(Requests, BlockingCancelsEverythingAndRefuses) {
    ASSERT_EQ(savestate_request_save(1), 1);
    savestate_set_title_blocked(1);
    EXPECT_EQ(g_psx_savestate_pending, 0);
    EXPECT_EQ(savestate_take_save_failed(), 1);
    EXPECT_EQ(savestate_request_save(1), 0);
    EXPECT_EQ(g_notices.back(), "Save states are unavailable in this game mode");
    savestate_set_title_blocked(0);
    EXPECT_EQ(savestate_request_save(1), 1);
}

TEST_F(Requests, SaveWithoutASafeResumePcIsDeferredThenFails) {
    cpu.pc = 0x80000080u;
    cpu.r[31] = 0;
    ASSERT_EQ(savestate_request_save(4), 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) savestate_poll(&cpu, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("deferring slot 4"), log.rfind("deferring slot 4")) << "logged once";
    EXPECT_NE(log.find("deferring slot 4"), std::string::npos);
    EXPECT_EQ(g_psx_savestate_pending, 1);
    EXPECT_EQ(savestate_take_save_failed(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2050));
    savestate_poll(&cpu, 0);
    EXPECT_EQ(g_psx_savestate_pending, 0);
    EXPECT_EQ(savestate_take_save_failed(), 1);
    EXPECT_EQ(savestate_slot_exists(4), 0);
    EXPECT_EQ(g_notices.back(), "save 4 failed");
}

TEST_F(Requests, ResumePcRules) {
    const struct {
        uint32_t pc;
        int ok;
    } cases[] = {{kPc, 1}, {0, 0}, {kPc + 2, 0}, {0x80000080u, 0}, {0xBFC00180u, 0}, {0x80000000u, 0}};
    for (const auto& c : cases) EXPECT_EQ(savestate_resume_pc_ok(c.pc), c.ok) << std::hex << c.pc;
    cpu.pc = 0x80000080u;
    cpu.r[31] = kPc + 8;
    EXPECT_EQ(savestate_resolve_resume_pc(&cpu, 0), kPc + 8);
    EXPECT_EQ(savestate_resolve_resume_pc(&cpu, kPc), kPc);
    // The rollback's sticky block PC comes before the return address.
    PsxNetplayTestSession session{};
    session.local_port = -1;
    session.sticky_bb_pc = kPc + 12;
    psx_netplay_set_session_for_test(&session);
    EXPECT_EQ(savestate_resolve_resume_pc(&cpu, 0), kPc + 12);
    psx_netplay_set_session_for_test(nullptr);
}

// While the interpreter's checkpoint is active a save records where it stood, not the current PC.
TEST_F(Requests, ActiveCheckpointGivesTheResumePc) {
    cpu.pc = kPc;
    dirty_ram_checkpoint_enter(kPc + 0x40, 1, kPc + 0x100, 1);
    EXPECT_EQ(savestate_resolve_resume_pc(&cpu, 0), kPc + 0x40);
    EXPECT_EQ(savestate_resolve_resume_pc(&cpu, kPc + 4), kPc + 0x40);
    dirty_ram_checkpoint_leave();
    EXPECT_EQ(savestate_resolve_resume_pc(&cpu, 0), kPc);
    EXPECT_EQ(savestate_resolve_resume_pc(&cpu, kPc + 4), kPc + 4);
}

TEST_F(Requests, SlotSaveIsWrittenOffThePollWithTheDirectSaveBytes) {
    scramble(cpu, 7);
    cpu.pc = kPc;
    const std::vector<uint8_t> expected = direct_save(cpu);
    ASSERT_EQ(savestate_request_save(3), 1);
    savestate_poll(&cpu, kPc);
    EXPECT_TRUE(g_notices.empty()) << "reported by a later poll";
    EXPECT_EQ(g_psx_savestate_pending, 0) << "the request itself is done";
    SavestateStatus status;
    savestate_get_status(&status);
    EXPECT_EQ(status.generation, 0u);
    settle_writes(cpu);
    EXPECT_EQ(g_notices, std::vector<std::string>{"save 3 ok"});
    savestate_get_status(&status);
    EXPECT_EQ(status.generation, 1u);
    EXPECT_EQ(status.last_result, 1);
    EXPECT_EQ(savestate_last_save_pc(), kPc);
    EXPECT_EQ(slot_bytes(3), expected);
    std::vector<uint32_t> thumb(SAVESTATE_THUMB_W * SAVESTATE_THUMB_H);
    EXPECT_EQ(savestate_read_thumb(3, thumb.data(), SAVESTATE_THUMB_W, SAVESTATE_THUMB_H), 1);
}

TEST_F(Requests, PackedRawCaptureEqualsTheDirectSave) {
    for (uint32_t seed : {1u, 2u, 9u}) {
        scramble(cpu, seed);
        cpu.pc = kPc;
        const std::vector<uint8_t> raw = save_raw(cpu);
        const std::string path = dir.file("packed.pst");
        ASSERT_EQ(boot_state_save_from_raw(raw.data(), raw.size(), path.c_str()), 1);
        EXPECT_EQ(read_file(path), direct_save(cpu)) << seed;
    }
}

TEST_F(Requests, MalformedRawCaptureWritesNothing) {
    const std::vector<uint8_t> raw = save_raw(cpu);
    std::vector<uint8_t> encoded = raw;
    pst_store_u32(encoded.data() + BOOT_STATE_HEADER_BYTES + 4, 1);  // first section marked compressed
    std::vector<uint8_t> extra_count = raw;
    pst_store_u32(extra_count.data() + 28, pst_load_u32(raw.data() + 28) + 1);
    std::vector<uint8_t> trailing = raw;
    trailing.push_back(0);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"truncated", std::vector<uint8_t>(raw.begin(), raw.end() - 1)},
                 {"header only", std::vector<uint8_t>(raw.begin(), raw.begin() + 20)},
                 {"encoded section", encoded},
                 {"count beyond the sections", extra_count},
                 {"trailing byte", trailing}};
    const std::string path = dir.file("bad.pst");
    for (const auto& c : cases) {
        EXPECT_EQ(boot_state_save_from_raw(c.bytes.data(), c.bytes.size(), path.c_str()), 0) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << c.name;
    }
}

TEST_F(Requests, LaterSaveToTheSameSlotWinsAndOtherSlotsBothLand) {
    g_slot1_entered = false;
    g_slot1_released = false;
    atomic_write_set_fault(hold_slot1);
    auto save = [&](int slot, uint32_t seed) {
        scramble(cpu, seed);
        cpu.pc = kPc;
        EXPECT_EQ(savestate_request_save(slot), 1);
        savestate_poll(&cpu, kPc);
        return direct_save(cpu);
    };
    save(1, 11);
    while (!g_slot1_entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    save(2, 12);
    const std::vector<uint8_t> slot2 = save(2, 13);
    const std::vector<uint8_t> slot1 = save(1, 14);
    g_slot1_released = true;
    settle_writes(cpu);
    EXPECT_EQ(slot_bytes(1), slot1);
    EXPECT_EQ(slot_bytes(2), slot2);
    EXPECT_EQ(g_notices, (std::vector<std::string>{"save 1 ok", "save 2 ok", "save 1 ok"}));
    EXPECT_EQ(g_psx_savestate_pending, 0);
}

TEST_F(Requests, LoadRightAfterASaveSeesTheNewFile) {
    scramble(cpu, 1);
    cpu.pc = kPc;
    ASSERT_EQ(savestate_request_save(3), 1);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    atomic_write_set_fault(slow_slots);
    scramble(cpu, 2);
    cpu.pc = kPc;
    const MachineImage newer = capture(cpu);
    ASSERT_EQ(savestate_request_save(3), 1);
    savestate_poll(&cpu, kPc);
    scramble(cpu, 3);
    cpu.pc = kPc;
    ASSERT_EQ(savestate_request_load(3), 1);
    savestate_poll(&cpu, kPc);
    EXPECT_EQ(g_resumed, 1);
    EXPECT_TRUE(capture(cpu) == newer);
    settle_writes(cpu);
    std::sort(g_notices.begin(), g_notices.end());
    EXPECT_EQ(g_notices, (std::vector<std::string>{"load 3 ok", "save 3 ok", "save 3 ok"}));
}

TEST_F(Requests, SlotQueriesSeeASaveStillBeingWritten) {
    atomic_write_set_fault(slow_slots);
    ASSERT_EQ(savestate_request_save(5), 1);
    savestate_poll(&cpu, kPc);
    EXPECT_EQ(savestate_slot_exists(5), 1);
    int64_t seconds = 0;
    EXPECT_EQ(savestate_slot_mtime(5, &seconds), 1);
    char reason[64];
    EXPECT_EQ(savestate_slot_compatible(5, reason, sizeof reason), 1) << reason;
    std::vector<uint32_t> thumb(SAVESTATE_THUMB_W * SAVESTATE_THUMB_H);
    EXPECT_EQ(savestate_read_thumb(5, thumb.data(), SAVESTATE_THUMB_W, SAVESTATE_THUMB_H), 1);
}

TEST_F(Requests, FailedBackgroundWriteIsReportedAndKeepsTheOldFile) {
    ASSERT_EQ(savestate_request_save(6), 1);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    const std::vector<uint8_t> old = slot_bytes(6);
    ASSERT_FALSE(old.empty());
    atomic_write_set_fault([](const char* target) { return std::strstr(target, "_slot06.pst") != nullptr ? 1 : 0; });
    scramble(cpu, 5);
    cpu.pc = kPc;
    ASSERT_EQ(savestate_request_save(6), 1);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    EXPECT_EQ(g_notices.back(), "save 6 failed");
    EXPECT_EQ(savestate_take_save_failed(), 1);
    EXPECT_EQ(savestate_last_save_pc(), 0u);
    EXPECT_EQ(slot_bytes(6), old);
}

// A write that fails keeps the system's reason for the notice; the next good save clears it.
TEST_F(Requests, AFailedWriteKeepsItsReason) {
    const std::string blocked = dir.file("not-a-folder");
    std::ofstream(blocked) << "x";
    savestate_configure(blocked.c_str(), kIntegrity, kEntry, "scph1001", 0);
    ASSERT_EQ(savestate_request_save(2), 1);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    EXPECT_EQ(g_notices.back(), "save 2 failed");
    EXPECT_STREQ(savestate_last_save_failure(), std::strerror(ENOTDIR));
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    ASSERT_EQ(savestate_request_save(2), 1);
    savestate_poll(&cpu, kPc);
    settle_writes(cpu);
    EXPECT_EQ(g_notices.back(), "save 2 ok");
    EXPECT_STREQ(savestate_last_save_failure(), "");
}

// A slot folder not made yet below a read-only data folder: the quick save and a slot save say
// the folder is read-only, not that a file's folder is missing.
TEST_F(Requests, ASlotFolderThatCannotBeMadeGivesItsCauseAsTheReason) {
    const std::string data = dir.file("data");
    std::filesystem::create_directories(data);
    testsupport::ReadOnlyMount read_only(data);
    if (!read_only.mounted()) GTEST_SKIP() << "this process may not mount a folder read-only";
    savestate_configure(data.c_str(), kIntegrity, kEntry, "openbios", 0);
    for (const int slot : {int(SAVESTATE_QUICK_SLOT), 0}) {
        SCOPED_TRACE(slot);
        ASSERT_EQ(savestate_request_save(slot), 1);
        savestate_poll(&cpu, kPc);
        settle_writes(cpu);
        EXPECT_EQ(savestate_take_save_failed(), 1);
        EXPECT_STREQ(savestate_last_save_failure(), std::strerror(EROFS));
    }
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
}

// A write still running when the process exits is finished and reported with its line, though no
// poll follows it.
TEST_F(Requests, ProcessExitWaitsForThePendingWriteAndReportsIt) {
    scramble(cpu, 4);
    cpu.pc = kPc;
    const std::vector<uint8_t> expected = direct_save(cpu);
    savestate_slot_writer_stop();  // the child starts its own writer
    EXPECT_EXIT(
        {
            atomic_write_set_fault(slow_slots);
            savestate_request_save(5);
            savestate_poll(&cpu, kPc);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "savestate: SAVED slot 5 @ pc=0x80012000 -> [^\n]*_slot05\\.pst\n");
    EXPECT_EQ(slot_bytes(5), expected);
}

}  // namespace

}  // namespace savestate_requests_test
