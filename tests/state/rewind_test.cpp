// Rewind: the environment's configuration, capture scheduling, the history beside the ring, the
// load that drops newer snapshots, the failed load that rolls the machine back, and the browser's
// navigation and slide.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/mdec/mdec.h"
#include "gpu/gpu_registers.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/clock/clock.h"
#include "state/savestates/hd_residency.h"
#include "state/savestates/mod_snapshot_hooks.h"
#include "state/rewind/rewind.h"
#include "state/rewind/rewind_config.h"
#include "state/savestates/savestate_slots.h"
#include "state_fixture.h"

namespace rewind_test {

namespace {

using namespace statetest;

constexpr uint32_t kPc = 0x80012000u;
const char* const kVariables[] = {"PSX_REWIND", "PSX_REWIND_INTERVAL", "PSX_REWIND_FMV_INTERVAL", "PSX_REWIND_DEPTH"};

int g_resumed = 0;
uint32_t g_resumed_pc = 0;
std::vector<std::string> g_notices;

void clear_env() {
    for (const char* v : kVariables) unsetenv(v);
}

// The environment for one case: name=value pairs, everything else unset.
void set_env(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    clear_env();
    for (const auto& [name, value] : pairs) setenv(name, value, 1);
    rewind_config_reset();
}

TEST(RewindConfig, EnvironmentValuesAreClampedAndSnapped) {
    const struct {
        const char* on;
        const char* interval;
        const char* fmv;
        const char* depth;
        bool wanted;
        uint32_t want_interval, want_fmv, want_depth;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, false, 15, 4, 50},
        {"", "", "", "", false, 15, 4, 50},
        {"0", nullptr, nullptr, nullptr, false, 15, 4, 50},
        {"1", "2", "0", "3", true, 1, 1, 50},
        {"yes", "6", "1", "180", true, 4, 1, 200},
        {"1", "100", "20", "75", true, 15, 16, 50},
        {"1", "10", "-3", "125", true, 8, 16, 100},
        {"1", "-5", "9", "-1", true, 15, 9, 200},
        {"1", "0", "16", "0", true, 1, 16, 50},
        {"1", "30", "5", "201", true, 15, 5, 200},
    };
    for (const auto& c : cases) {
        clear_env();
        if (c.on) setenv("PSX_REWIND", c.on, 1);
        if (c.interval) setenv("PSX_REWIND_INTERVAL", c.interval, 1);
        if (c.fmv) setenv("PSX_REWIND_FMV_INTERVAL", c.fmv, 1);
        if (c.depth) setenv("PSX_REWIND_DEPTH", c.depth, 1);
        rewind_config_reset();
        const RewindConfig& got = rewind_config();
        SCOPED_TRACE(std::string(c.interval ? c.interval : "-") + " " + (c.depth ? c.depth : "-"));
        EXPECT_EQ(got.wanted, c.wanted);
        EXPECT_EQ(got.interval, c.want_interval);
        EXPECT_EQ(got.fmv_interval, c.want_fmv);
        EXPECT_EQ(got.depth, c.want_depth);
    }
    clear_env();
    rewind_config_reset();
}

// The environment, when set and not empty, wins over the player's settings; otherwise the
// settings decide (off, 15 and 50 when the front end never set them).
TEST(RewindConfig, EnvironmentOverSettings) {
    const struct {
        const char* on;
        const char* interval;
        const char* depth;
        int set_enabled;  // -1: never set
        int32_t set_interval, set_depth;  // 0: never set
        bool wanted;
        uint32_t want_interval, want_depth;
    } cases[] = {
        {nullptr, nullptr, nullptr, -1, 0, 0, false, 15, 50},
        {nullptr, nullptr, nullptr, 1, 6, 125, true, 4, 100},
        {"", "", "", 1, 12, 200, true, 12, 200},
        {"0", nullptr, nullptr, 1, 8, 150, false, 8, 150},
        {"1", nullptr, nullptr, 0, 10, 75, true, 8, 50},
        {"1", nullptr, nullptr, -1, 0, 0, true, 15, 50},
        {"1", "1", "200", 1, 15, 50, true, 1, 200},
        {nullptr, nullptr, nullptr, 1, -4, -9, true, 1, 50},
    };
    for (const auto& c : cases) {
        clear_env();
        if (c.on) setenv("PSX_REWIND", c.on, 1);
        if (c.interval) setenv("PSX_REWIND_INTERVAL", c.interval, 1);
        if (c.depth) setenv("PSX_REWIND_DEPTH", c.depth, 1);
        rewind_config_reset();
        if (c.set_enabled >= 0) psx_rewind_set_enabled(c.set_enabled);
        if (c.set_interval != 0) psx_rewind_set_interval(c.set_interval);
        if (c.set_depth != 0) psx_rewind_set_depth(c.set_depth);
        const RewindConfig& got = rewind_config();
        SCOPED_TRACE(std::string(c.on ? c.on : "-") + " enabled=" + std::to_string(c.set_enabled));
        EXPECT_EQ(got.wanted, c.wanted);
        EXPECT_EQ(got.interval, c.want_interval);
        EXPECT_EQ(got.depth, c.want_depth);
    }
    clear_env();
    rewind_config_reset();
}

// After the decision: enabled follows the settings only without PSX_REWIND, the interval applies
// at once, the depth only without PSX_REWIND_DEPTH.
TEST(RewindConfig, SettingsAfterTheDecision) {
    set_env({});
    EXPECT_FALSE(rewind_config().wanted);
    psx_rewind_set_enabled(1);
    psx_rewind_set_interval(12);
    psx_rewind_set_depth(150);
    EXPECT_TRUE(rewind_config().wanted);
    EXPECT_EQ(rewind_config().interval, 12u);
    EXPECT_EQ(rewind_config().depth, 150u);

    set_env({{"PSX_REWIND", "0"}, {"PSX_REWIND_INTERVAL", "4"}, {"PSX_REWIND_DEPTH", "100"}});
    EXPECT_FALSE(rewind_config().wanted);
    psx_rewind_set_enabled(1);
    psx_rewind_set_interval(8);
    psx_rewind_set_depth(200);
    EXPECT_FALSE(rewind_config().wanted);
    EXPECT_EQ(rewind_config().interval, 8u);
    EXPECT_EQ(rewind_config().depth, 100u);
    clear_env();
    rewind_config_reset();
}

TEST(RewindConfig, SnappingTiesGiveTheSmallerValue) {
    const struct {
        uint32_t in, interval, depth;
    } cases[] = {{6, 4, 50}, {10, 8, 50}, {75, 15, 50}, {125, 15, 100}, {30, 15, 50}, {175, 15, 150}, {2, 1, 50}};
    for (const auto& c : cases) {
        EXPECT_EQ(rewind_snap_interval(c.in), c.interval) << c.in;
        EXPECT_EQ(rewind_snap_depth(c.in), c.depth) << c.in;
    }
}

class Rewind : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        set_env({{"PSX_REWIND", "1"}, {"PSX_REWIND_INTERVAL", "4"}, {"PSX_REWIND_DEPTH", "50"}});
        psx_rewind_reset_for_test();
        psx_rewind_set_resume_for_test([](uint32_t pc) {
            ++g_resumed;
            g_resumed_pc = pc;
        });
        RewindHostHooks hooks = {};
        hooks.osd_push = [](const char* text, int) { g_notices.emplace_back(text); };
        psx_rewind_set_host_hooks(&hooks);
        g_resumed = 0;
        g_resumed_pc = 0;
        g_notices.clear();
        cpu.pc = kPc;
    }
    void TearDown() override {
        state_hd_residency_override_for_test(nullptr, nullptr);
        state_set_mod_snapshot_hooks(nullptr);
        psx_rewind_reset_for_test();
        clear_env();
        rewind_config_reset();
    }
    // Notes frames until the next capture is scheduled and takes it; the frame captured.
    uint32_t capture_next() {
        uint32_t before = 0;
        if (psx_rewind_entry(psx_rewind_selected(), &before) == nullptr) before = ~0u;
        uint32_t frame = before;
        for (int i = 0; i < 100 && frame == before; ++i) {
            psx_rewind_note_frame();
            psx_rewind_poll(&cpu, kPc);
            psx_rewind_entry(psx_rewind_selected(), &frame);
        }
        return frame;
    }
    static std::vector<uint32_t> frames() {
        std::vector<uint32_t> out;
        uint32_t f = 0;
        for (int i = 0; psx_rewind_entry(i, &f) != nullptr; ++i) out.push_back(f);
        return out;
    }
};

TEST(RewindOff, NotWantedConfiguresNothingAndTheToggleExplains) {
    set_env({{"PSX_REWIND", "0"}});
    psx_rewind_reset_for_test();
    std::vector<std::string> notices;
    static std::vector<std::string>* seen = &notices;
    RewindHostHooks hooks = {};
    hooks.osd_push = [](const char* text, int) { seen->emplace_back(text); };
    psx_rewind_set_host_hooks(&hooks);
    psx_rewind_configure(kIntegrity, kEntry);
    EXPECT_EQ(psx_rewind_enabled(), 0);
    EXPECT_EQ(psx_rewind_toggle(), 0);
    EXPECT_EQ(psx_rewind_discard_history(), 0u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Rewind is off — enable it in the launcher's Settings");
    psx_rewind_reset_for_test();
    clear_env();
}

TEST_F(Rewind, CapturesComeEveryIntervalFrames) {
    psx_rewind_configure(kIntegrity, kEntry);
    ASSERT_EQ(psx_rewind_enabled(), 1);
    std::vector<uint32_t> captured;
    for (int f = 0; f < 13; ++f) {
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, kPc);
    }
    EXPECT_EQ(frames(), (std::vector<uint32_t>{1, 5, 9, 13}));
}

TEST_F(Rewind, MovieFramesUseTheShorterFmvInterval) {
    set_env({{"PSX_REWIND", "1"}, {"PSX_REWIND_INTERVAL", "15"}, {"PSX_REWIND_FMV_INTERVAL", "4"}});
    psx_rewind_configure(kIntegrity, kEntry);
    gpu_write_gp1(0x08000010u);  // 24-bit display
    for (int f = 0; f < 9; ++f) {
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, kPc);
    }
    gpu_write_gp1(0x08000000u);
    EXPECT_EQ(frames(), (std::vector<uint32_t>{1, 5, 9}));
}

// A colour decode within the last 8 units of guest time counts as a movie too.
TEST_F(Rewind, MdecActivityUsesTheShorterFmvInterval) {
    set_env({{"PSX_REWIND", "1"}, {"PSX_REWIND_INTERVAL", "15"}, {"PSX_REWIND_FMV_INTERVAL", "4"}});
    psx_rewind_configure(kIntegrity, kEntry);
    const uint64_t saved_cycles = psx_cycle_count;
    const uint64_t saved_decode = mdec_last_color_decode_cycle;
    psx_cycle_count = 1000000;
    mdec_last_color_decode_cycle = psx_cycle_count;
    for (int f = 0; f < 9; ++f) {
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, kPc);
    }
    mdec_last_color_decode_cycle = saved_decode;
    psx_cycle_count = saved_cycles;
    EXPECT_EQ(frames(), (std::vector<uint32_t>{1, 5, 9}));
}

// On the legacy fiber scheduler a requested load closes the browser, says why and changes nothing.
TEST_F(Rewind, LoadWithoutTheHleSchedulerChangesNothing) {
    psx_rewind_configure(kIntegrity, kEntry);
    capture_next();
    capture_next();
    scramble(cpu, 7);
    cpu.pc = kPc;
    const MachineImage before = capture(cpu);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-1);
    psx_rewind_accept();
    psx_guest_threads_env_reset_for_test();
    psx_hle_scheduler_set_default(0);
    const bool legacy = psx_hle_scheduler_enabled() == 0;
    testing::internal::CaptureStderr();
    psx_rewind_poll(&cpu, kPc);
    const std::string err = testing::internal::GetCapturedStderr();
    psx_hle_scheduler_set_default(1);
    psx_guest_threads_env_reset_for_test();
    ASSERT_TRUE(legacy) << "PSX_HLE_SCHEDULER in the environment overrides the default";
    EXPECT_NE(err.find("psxzorv: rewind load needs HLE scheduler\n"), std::string::npos) << err;
    EXPECT_EQ(g_resumed, 0);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(psx_rewind_snap_count(), 2u);
    EXPECT_TRUE(capture(cpu) == before);
}

TEST_F(Rewind, NoCaptureWhileBlockedOrOpenOrWithoutASafePc) {
    psx_rewind_configure(kIntegrity, kEntry);
    psx_rewind_set_title_blocked(1);
    psx_rewind_note_frame();
    psx_rewind_poll(&cpu, kPc);
    EXPECT_EQ(psx_rewind_snap_count(), 0u);
    psx_rewind_set_title_blocked(0);
    psx_rewind_note_frame();
    cpu.pc = 0;
    cpu.r[31] = 0;
    psx_rewind_poll(&cpu, 0);
    EXPECT_EQ(psx_rewind_snap_count(), 0u) << "no usable resume PC: the capture stays scheduled";
    psx_rewind_poll(&cpu, kPc);
    EXPECT_EQ(psx_rewind_snap_count(), 1u);
}

// Ten snapshots of ten different machines; loading the third-newest restores that machine,
// leaves eight entries ending with it, and the next capture comes interval frames later.
TEST_F(Rewind, LoadingAnOlderSnapshotRestoresItsMachineAndDropsNewerOnes) {
    psx_rewind_configure(kIntegrity, kEntry);
    std::vector<MachineImage> images;
    for (uint32_t n = 0; n < 10; ++n) {
        scramble(cpu, n + 1);
        cpu.pc = kPc;
        images.push_back(capture(cpu));
        capture_next();
    }
    ASSERT_EQ(psx_rewind_snap_count(), 10u);
    scramble(cpu, 99);
    cpu.pc = kPc;
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-2);
    uint32_t target = 0;
    psx_rewind_entry(psx_rewind_selected(), &target);
    psx_rewind_accept();
    EXPECT_EQ(psx_rewind_is_open(), 0);
    psx_rewind_poll(&cpu, kPc);
    ASSERT_EQ(g_resumed, 1);
    EXPECT_EQ(g_resumed_pc, kPc);
    EXPECT_TRUE(capture(cpu) == images[7]);
    EXPECT_EQ(psx_rewind_snap_count(), 8u);
    EXPECT_EQ(frames().back(), target);
    EXPECT_EQ(g_notices.back(), "Rewind loaded");
    for (int f = 0; f < 3; ++f) {
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, kPc);
    }
    EXPECT_EQ(psx_rewind_snap_count(), 8u);
    psx_rewind_note_frame();
    psx_rewind_poll(&cpu, kPc);
    EXPECT_EQ(frames().back(), target + 4);
}

// A mod provider whose snapshot payload is the current token; a payload of "bad!" does not
// validate, so a snapshot taken with it is refused before anything is applied.
std::string g_mod_token;
std::vector<std::string> g_mod_reads;
int mod_ready() { return 1; }
uint32_t mod_cookie() { return 0x77u; }
int mod_cookie_matches(uint32_t stored) { return stored == 0x77u ? 1 : 0; }
int mod_capture(uint8_t** blob, size_t* size) {
    *blob = static_cast<uint8_t*>(std::malloc(g_mod_token.size()));
    std::memcpy(*blob, g_mod_token.data(), g_mod_token.size());
    *size = g_mod_token.size();
    return 1;
}
int mod_validate(const uint8_t* blob, size_t size) {
    return std::string(reinterpret_cast<const char*>(blob), size) != "bad!" ? 1 : 0;
}
int mod_read(const uint8_t* blob, size_t size) {
    g_mod_reads.emplace_back(reinterpret_cast<const char*>(blob), size);
    return 1;
}
void mod_notify(const uint8_t*, size_t) {}
const StateModSnapshotHooks kModHooks = {mod_ready,    mod_cookie, mod_cookie_matches, mod_capture,
                                         mod_validate, mod_read,   mod_notify};

// Texture residency tagged with the number of saves; a load records the tag it was given.
uint8_t g_residency_saves = 0;
int g_residency_loaded = -1;
int residency_save(uint8_t** buffer, size_t* size) {
    *buffer = static_cast<uint8_t*>(std::malloc(16));
    std::memset(*buffer, ++g_residency_saves, 16);
    *size = 16;
    return 1;
}
int residency_load(const uint8_t* bytes, size_t) {
    g_residency_loaded = bytes[0];
    return 1;
}

// A snapshot that fails its load: the machine is loaded back from the rollback copy taken just
// before, the texture residency of that moment is restored, and the history stays as it was.
TEST_F(Rewind, AFailedLoadRestoresTheRollbackCopy) {
    state_set_mod_snapshot_hooks(&kModHooks);
    state_hd_residency_override_for_test(residency_save, residency_load);
    g_mod_reads.clear();
    g_residency_saves = 0;
    g_residency_loaded = -1;
    psx_rewind_configure(kIntegrity, kEntry);
    g_mod_token = "bad!";
    scramble(cpu, 1);
    cpu.pc = kPc;
    capture_next();
    g_mod_token = "good";
    capture_next();
    ASSERT_EQ(psx_rewind_snap_count(), 2u);
    scramble(cpu, 2);
    cpu.pc = kPc;
    const MachineImage before = capture(cpu);
    const uint64_t cycles = psx_get_cycle_count();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-1);
    psx_rewind_accept();
    testing::internal::CaptureStderr();
    psx_rewind_poll(&cpu, kPc);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("boot_state: reject - incomplete"), std::string::npos) << err;
    EXPECT_EQ(g_mod_reads, (std::vector<std::string>{"good"})) << "only the rollback copy was applied";
    EXPECT_EQ(g_residency_loaded, 3) << "the residency saved just before the load is back";
    EXPECT_TRUE(capture(cpu) == before);
    EXPECT_EQ(psx_get_cycle_count(), cycles);
    EXPECT_EQ(g_resumed, 0);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(psx_rewind_snap_count(), 2u) << "no snapshot dropped";
    EXPECT_TRUE(g_notices.empty() || g_notices.back() != "Rewind loaded");
}

TEST_F(Rewind, AFullHistoryDropsTheOldestAndKeepsItsDepth) {
    set_env({{"PSX_REWIND", "1"}, {"PSX_REWIND_INTERVAL", "1"}, {"PSX_REWIND_DEPTH", "1"}});
    psx_rewind_configure(kIntegrity, kEntry);
    for (int i = 0; i < 53; ++i) capture_next();
    const std::vector<uint32_t> held = frames();
    ASSERT_EQ(held.size(), 50u);
    EXPECT_EQ(held.front(), 4u);
    EXPECT_EQ(held.back(), 53u);
    EXPECT_EQ(psx_rewind_selected(), 49);
}

TEST_F(Rewind, EmptyHistoryOpensWithoutSnapsAndAcceptDoesNothing) {
    psx_rewind_configure(kIntegrity, kEntry);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(g_notices.back(), "Rewind (no snaps yet)");
    psx_rewind_accept();
    psx_rewind_poll(&cpu, kPc);
    EXPECT_EQ(g_resumed, 0);
    EXPECT_EQ(psx_rewind_is_open(), 1);
    EXPECT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    psx_rewind_set_title_blocked(1);
    EXPECT_EQ(psx_rewind_toggle(), 0);
    EXPECT_EQ(g_notices.back(), "Rewind is off in this mode");
}

// Held Right: one step at once, the next after 280 ms, then one every 70 ms; the press that
// opened the browser does nothing more.
TEST_F(Rewind, HeldDirectionRepeatsAfterTheFirstDelay) {
    psx_rewind_configure(kIntegrity, kEntry);
    for (int i = 0; i < 10; ++i) capture_next();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-9);
    ASSERT_EQ(psx_rewind_selected(), 0);
    const struct {
        int left, right, accept, cancel;
        uint64_t now;
        int selected;
        int open;
    } steps[] = {
        {0, 0, 1, 1, 0, 0, 1},        // held from the opening press: nothing
        {0, 0, 0, 0, 10, 0, 1},
        {0, 1, 0, 0, 100, 1, 1},      // press
        {0, 1, 0, 0, 379, 1, 1},
        {0, 1, 0, 0, 380, 2, 1},      // first repeat at +280
        {0, 1, 0, 0, 449, 2, 1},
        {0, 1, 0, 0, 450, 3, 1},      // then every 70 ms
        {0, 1, 0, 0, 520, 4, 1},
        {1, 1, 0, 0, 530, 3, 1},      // left pressed anew wins
        {0, 0, 0, 0, 540, 3, 1},
        {0, 0, 0, 1, 550, 3, 0},      // cancel closes
    };
    for (const auto& s : steps) {
        psx_rewind_nav_held(s.left, s.right, s.accept, s.cancel, s.now);
        EXPECT_EQ(psx_rewind_selected(), s.selected) << "at " << s.now;
        EXPECT_EQ(psx_rewind_is_open(), s.open) << "at " << s.now;
    }
}

TEST_F(Rewind, SlideEasesInAndOutOver180Ms) {
    psx_rewind_configure(kIntegrity, kEntry);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    const struct {
        uint64_t now;
        float slide;
    } opening[] = {{1000, 0.0f}, {1090, 0.75f}, {1180, 1.0f}};
    for (const auto& s : opening) {
        psx_rewind_present_tick(s.now);
        EXPECT_NEAR(psx_rewind_slide(), s.slide, 1e-4) << s.now;
    }
    EXPECT_EQ(psx_rewind_needs_present(), 1);
    psx_rewind_cancel();
    psx_rewind_present_tick(2000);
    psx_rewind_present_tick(2090);
    EXPECT_NEAR(psx_rewind_slide(), 0.25f, 1e-4);
    psx_rewind_present_tick(2180);
    EXPECT_EQ(psx_rewind_slide(), 0.0f);
    EXPECT_EQ(psx_rewind_needs_present(), 0);
}

TEST_F(Rewind, DiscardingTheHistoryCancelsALoadAndSchedulesACapture) {
    psx_rewind_configure(kIntegrity, kEntry);
    for (int i = 0; i < 3; ++i) capture_next();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_accept();
    EXPECT_EQ(psx_rewind_discard_history(), 3u);
    psx_rewind_poll(&cpu, kPc);
    EXPECT_EQ(g_resumed, 0);
    psx_rewind_note_frame();
    psx_rewind_poll(&cpu, kPc);
    EXPECT_EQ(psx_rewind_snap_count(), 1u);
}

TEST_F(Rewind, ADiscMountedByAnInputRouteDiscardsTheHistory) {
    psx_rewind_configure(kIntegrity, kEntry);
    for (int i = 0; i < 3; ++i) capture_next();
    savestate_note_disc_mounted(2);
    EXPECT_EQ(psx_rewind_snap_count(), 0u);
    savestate_slots_reset_for_test();
}

}  // namespace

}  // namespace rewind_test
