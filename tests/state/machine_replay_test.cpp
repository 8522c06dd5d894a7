// Whole machine: a guest program runs N frames while a voice plays, is saved, runs M more; the
// state is loaded and the M frames run again. RAM, VRAM, registers, the SPU's output and the cycle
// count come out identical. And the demo disc booted through the open BIOS on the interpreter
// backend, quick-saved with F5 at every tenth frame: each state, loaded with Shift+F5 into a fresh
// machine, draws the same frames as the unbroken run for a fixed window after the load and ends
// that window at the same cycle with the same registers, RAM and text; a state whose load shortens
// the drive's waits runs to the same end as the unbroken run.
#include <SDL.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "../bios/demo_scene_crc.h"
#include "tests/devices/spu/spu_fixture.h"
#include "devices/cdrom/cdrom.h"
#include "devices/power_on.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/game_run/state_services/savestate_start.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "guest/video/frames.h"
#include "guest/guest.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/guest_tty.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/crc32.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/memory/memory.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slot_writer.h"
#include "state/savestates/savestate_slots.h"
#include "frames_guest.h"
#include "state_fixture.h"
#include "support/machine/machine_reset.h"
#include "support/scratch_dir.h"

namespace machine_replay_test {

namespace {

using namespace statetest;
using testsupport::guest_word;

constexpr uint32_t kSaveAt = 4;   // frames before the save
constexpr uint32_t kRerun = 6;    // frames run after it, twice

class MachineReplay : public GuestProgramMachine {
protected:
    // Voice 0 loops a sine from sound RAM at full volume.
    static void start_voice() {
        using namespace sputest;
        ram_put(0x1000, adpcm_encode(sine(28 * 8, 56, 12000.0), 0x04, 0x03));
        reg_write(0x1AA, kCtrlOn);
        reg_write(0x180, 0x3FFF);
        reg_write(0x182, 0x3FFF);
        voice_write(0, 0x0, 0x3FFF);
        voice_write(0, 0x2, 0x3FFF);
        voice_write(0, 0x4, 0x1000);
        voice_write(0, 0x6, 0x1000 / 8);
        voice_write(0, 0x8, 0x000F);
        voice_write(0, 0xA, 0x0000);
        reg_write(0x188, 1);
    }

    // The output frames queued since the last call.
    static sputest::Frames take_output() {
        spu_catch_up();
        sputest::Frames out(size_t(2) * spu_output_available());
        out.resize(size_t(2) * spu_output_pop(out.data(), uint32_t(out.size() / 2)));
        return out;
    }

    // Dispatches from cpu.pc until the guest has counted at least `frames` vertical blanks.
    void run_until(uint32_t frames, const testsupport::GuestProgram& program) {
        statetest::run_frames_until(&cpu, frames, program);
    }
};

TEST_F(MachineReplay, LoadedStateRerunsTheSameFrames) {
    const testsupport::GuestProgram program = testsupport::load_guest_program("frames");
    cpu.pc = program.entry;
    spu_set_output_gate(nullptr);
    start_voice();
    ASSERT_NO_FATAL_FAILURE(run_until(kSaveAt, program));
    const std::vector<uint8_t> state = save_raw(cpu);
    take_output();
    const uint32_t saved_count = guest_word(FRAMES_COUNT_ADDR);

    ASSERT_NO_FATAL_FAILURE(run_until(kSaveAt + kRerun, program));
    const MachineImage first = capture(cpu);
    const uint64_t first_cycles = psx_get_cycle_count();
    const sputest::Frames first_sound = take_output();
    ASSERT_GT(sputest::peak_of(first_sound, 0), 1000) << "the voice plays";
    ASSERT_NE(guest_word(FRAMES_MIX_ADDR), 0u);

    ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), kIntegrity, kEntry, &cpu), 1);
    // What every caller that loads into the running machine does next.
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    spu_output_flush();
    EXPECT_EQ(guest_word(FRAMES_COUNT_ADDR), saved_count);
    ASSERT_NO_FATAL_FAILURE(run_until(kSaveAt + kRerun, program));
    const MachineImage second = capture(cpu);
    EXPECT_EQ(first.ram, second.ram);
    EXPECT_EQ(first.vram, second.vram);
    EXPECT_EQ(std::memcmp(&first.cpu, &second.cpu, sizeof first.cpu), 0);
    EXPECT_EQ(first.stat, second.stat);
    EXPECT_EQ(first.mask, second.mask);
    EXPECT_EQ(psx_get_cycle_count(), first_cycles);
    EXPECT_TRUE(take_output() == first_sound) << "the same sound";
}

// ---- The demo disc ----

constexpr uint32_t kSaveEvery = 10;  // frames between quick saves
constexpr uint32_t kResetPc = 0xBFC00000u;
constexpr uint32_t kBootStatus = 0x00400000u;  // BEV set

const PsxBiosImage kDemoImage = {};
const PsxBiosBackend kDemoBackend = {&kDemoImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call,
                                     nullptr, 0, nullptr, 0, nullptr};

// Frames a loaded state is compared over with the unbroken run: two save intervals, so that every
// frame of the run is drawn again after two different loads.
constexpr uint32_t kWindow = 2 * kSaveEvery;

// What the machine looked like at one vertical blank: the cycle it came at, the guest text printed
// before it, the picture in VRAM and, at the frames a window can end on, RAM and the registers.
struct FrameCheck {
    uint64_t cycle = 0;
    uint64_t tty = 0;
    uint32_t vram_crc = 0;
    bool full = false;
    uint32_t ram_crc = 0;
    uint32_t r[32] = {};
    uint32_t hi = 0, lo = 0;
};

// How a run ended: the guest's text, its registers, the vertical blanks it took and what each of
// them looked like; `exited` when the guest returned, else the run stopped at the end of its window.
struct DemoEnd {
    std::string tty;
    CPUState cpu;
    uint32_t frames = 0;
    bool exited = false;
    std::map<uint32_t, FrameCheck> checks;
};

// The per-run state the vertical-blank presenter works on.
struct DemoRun {
    uint32_t frames = 0;
    bool save_every = false;   // F5 at every tenth frame
    uint32_t requested = 0;    // frame of the save under way, 0 none
    uint32_t generation = 0;   // the request machine's generation at that request
    std::map<uint32_t, std::vector<uint8_t>> states;  // by the frame they were requested at
    std::map<uint32_t, uint32_t> written_at;          // frame each state was taken in
    uint32_t taken_in = 0;                            // frame the pending F5 took its copy in
    std::map<uint32_t, uint64_t> tty_at;              // characters printed before each state
    uint64_t tty_at_save = 0;
    uint32_t load_frame = 0;  // Shift+F5 at this frame, 0 none
    uint32_t loaded_from = 0; // the frame the loaded state was saved at
    bool loaded = false;
    bool boosted = false;  // the post-load boost found a drive wait to shorten
    uint64_t tty_at_load = 0;
    std::string slot_path;
    const CPUState* cpu = nullptr;
    // By frame: every frame of the unbroken run, those of a loaded run from the load on.
    std::map<uint32_t, FrameCheck> checks;
};
DemoRun g_run;

FrameCheck frame_check(const CPUState& cpu, bool full) {
    FrameCheck c;
    c.cycle = psx_get_cycle_count();
    psx_guest_tty_snapshot(nullptr, 0, &c.tty);
    c.vram_crc = crc32_compute(gpu_get_vram_ptr(), size_t(1024) * 512 * sizeof(uint16_t));
    c.full = full;
    if (full) {
        c.ram_crc = crc32_compute(memory_get_ram_ptr(), 2u << 20);  // the demo's machine has 2 MiB
        std::memcpy(c.r, cpu.r, sizeof c.r);
        c.hi = cpu.hi;
        c.lo = cpu.lo;
    }
    return c;
}

std::vector<uint8_t> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The guest text printed so far, with the front end's notices: where each save and load happened.
void demo_notice(int is_load, int, int ok) {
    if (!ok || !is_load) return;
    psx_guest_tty_snapshot(nullptr, 0, &g_run.tty_at_load);
    // The load itself caps the drive's waits (a second response scheduled, a stream reading).
    if (is_load && cdrom_savestate_cd_wait_active()) g_run.boosted = true;
}

// The savestate poll, noting the guest text printed when a save takes its copy (its notice comes
// later, once the slot writer has written the file).
void demo_savestate_poll(CPUState* cpu, uint32_t pc) {
    const bool saving = savestate_pending() != 0 && g_run.requested != 0;
    savestate_poll(cpu, pc);
    if (saving && savestate_pending() == 0) psx_guest_tty_snapshot(nullptr, 0, &g_run.tty_at_save);
}

// The frame loop's part in this machine: counts fields, steps the drive's post-load boost, and
// presses the quick-state keys the way the window's event pump hands them on.
void demo_vblank() {
    DemoRun& r = g_run;
    if (savestate_take_load_completed()) {
        r.loaded = true;
        r.frames = r.loaded_from;
    }
    ++r.frames;
    // The post-load boost shortens the drive's waits while it counts down.
    if (cdrom_savestate_boost_vblanks_remaining() > 0 && cdrom_savestate_cd_wait_active()) r.boosted = true;
    cdrom_savestate_boost_vblank();
    if (r.save_every || r.loaded) r.checks[r.frames] = frame_check(*r.cpu, r.frames % kSaveEvery == 0);
    // The copy is taken when the request is done; the file lands from the slot writer and is
    // reported by a later poll, so each state is waited for before it is read.
    if (r.requested != 0 && r.taken_in == 0 && g_psx_savestate_pending == 0) {
        r.taken_in = r.frames - 1;
        savestate_slot_writes_wait();
    }
    SavestateStatus status;
    savestate_get_status(&status);
    if (r.requested != 0 && status.generation != r.generation) {
        if (status.last_result == 1) {
            r.states[r.requested] = read_whole(r.slot_path);
            r.written_at[r.requested] = r.taken_in;
            r.tty_at[r.requested] = r.tty_at_save;
        }
        r.requested = 0;
    }
    if (r.save_every && r.frames % kSaveEvery == 0 && r.requested == 0) {
        r.requested = r.frames;
        r.taken_in = 0;
        r.generation = status.generation;
        EXPECT_EQ(host_key_dispatch(SDLK_F5, SDL_SCANCODE_F5, 0, 0), 1);
        EXPECT_EQ(g_psx_savestate_pending, 1) << "F5 at frame " << r.frames << " was refused";
    }
    if (r.load_frame != 0 && r.frames == r.load_frame) {
        EXPECT_EQ(host_key_dispatch(SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT, 0), 1);
        EXPECT_EQ(g_psx_savestate_pending, 1) << "Shift+F5 was refused";
    }
    // A load that kept the run's pace has shown its window: the run stops here, as the lobby
    // request stops the product's. A boosted load is ahead of the unbroken run and runs to the end.
    if (r.loaded && !r.boosted && r.frames >= r.loaded_from + kWindow) psx_request_return_to_lobby();
}

class DemoReplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "the open BIOS was not built (no cross compiler)";
    }
    void TearDown() override {
        frame_loop_set_services(nullptr);
        gpu_set_vblank_callback(nullptr);
        savestate_requests_reset_for_test();
        savestate_slots_reset_for_test();
        cdrom_set_exception_probe(nullptr);
        cdrom_init(nullptr);  // the demo disc closed
        psx_devices_register_gpu(nullptr);
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
    }

    // Power-on of the machine the product builds for the demo disc without a game.toml, then the
    // run from the reset vector to the guest's end.
    DemoEnd run_demo(const std::vector<uint8_t>* quick_slot = nullptr) {
        testsupport::reset_machine();
        psx_mod_set_main_ram_8mb(0);
        memory_init(PSXZORV_OPENBIOS);
        std::memset(&cpu, 0, sizeof cpu);
        cpu.ld_which = 32;
        memory_install_cpu_accessors(&cpu);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
        gr_init(gpu_get_vram_ptr());
        gpu_init();
        gpu_register_runtime_hooks();
        machine_power_on_devices(0);
        cdrom_register_runtime_hooks();
        cdrom_init(disc.c_str());
        cdrom_set_exception_probe(psx_get_in_exception);
        psx_guest_tty_reset();
        EXPECT_EQ(psx_bios_activate(&kDemoBackend), 1);

        savestate_slots_reset_for_test();
        savestate_requests_reset_for_test();
        savestate_register_runtime();
        PsxExceptionHooks hooks = *psx_exception_hooks();
        hooks.savestate_poll = demo_savestate_poll;
        psx_exception_set_hooks(&hooks);
        SavestateFrontendHooks notices = {};
        notices.notify = demo_notice;
        savestate_set_frontend_hooks(&notices);
        StartupState startup;  // no game.toml: the entry comes from the disc's boot executable
        startup.memcard_dir = folder.path().string();
        savestate_start_for_run(startup, disc);
        FrameLoopServices services{};
        savestate_fill_services(&services);
        frame_loop_set_services(&services);
        char path[SAVESTATE_PATH_BYTES];
        EXPECT_EQ(savestate_slot_path(SAVESTATE_QUICK_SLOT, path, sizeof path), 1);
        g_run.slot_path = path;
        if (quick_slot != nullptr) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(quick_slot->data()), std::streamsize(quick_slot->size()));
        }
        gpu_set_vblank_callback(demo_vblank);
        g_run.cpu = &cpu;

        cpu.pc = kResetPc;
        cpu.cop0[PSX_COP0_SR] = kBootStatus;
        psx_scheduler_run(&cpu);
        psx_clear_return_to_lobby();
        DemoEnd end;
        end.exited = g_sched_escape.code == PSX_SCHED_GUEST_EXIT;
        end.tty.resize(65536);
        end.tty.resize(psx_guest_tty_snapshot(end.tty.data(), end.tty.size(), nullptr));
        end.cpu = cpu;
        end.frames = g_run.frames;
        end.checks = std::move(g_run.checks);
        return end;
    }

    // The loaded run drew each frame of its window as the unbroken run did, at the same cycle and
    // after the same text, and ended the window with the same RAM, registers and text.
    static void expect_same_window(const DemoEnd& want, uint64_t saved_at, const DemoEnd& got, uint64_t loaded_at,
                                   uint32_t saved_frame, const std::string& what) {
        ASSERT_FALSE(got.checks.empty()) << what << ": no frame after the load";
        EXPECT_EQ(got.checks.begin()->first, saved_frame + 1) << what << ": the first frame after the load";
        // A window that reaches past the demo's end is compared up to the end, where the guest's
        // return has been compared already.
        EXPECT_EQ(got.checks.rbegin()->first, got.exited ? want.frames : saved_frame + kWindow)
            << what << ": the window's last frame";
        const int64_t shift = int64_t(loaded_at) - int64_t(saved_at);
        for (const auto& [frame, check] : got.checks) {
            const auto at = want.checks.find(frame);
            ASSERT_NE(at, want.checks.end()) << what << ": frame " << frame << " is past the unbroken run";
            const FrameCheck& w = at->second;
            const std::string where = what + ", frame " + std::to_string(frame);
            EXPECT_EQ(check.cycle, w.cycle) << where;
            EXPECT_EQ(int64_t(check.tty) - shift, int64_t(w.tty)) << where;
            EXPECT_EQ(check.vram_crc, w.vram_crc) << where;
        }
        if (got.exited) return;
        const uint32_t last = got.checks.rbegin()->first;
        const FrameCheck& g = got.checks.rbegin()->second;
        const FrameCheck& w = want.checks.at(last);
        ASSERT_TRUE(g.full && w.full) << what << ": the window ends on a frame with RAM and registers";
        EXPECT_EQ(g.ram_crc, w.ram_crc) << what;
        for (int i = 0; i < 32; ++i) EXPECT_EQ(g.r[i], w.r[i]) << what << ": r" << i;
        EXPECT_EQ(g.hi, w.hi) << what;
        EXPECT_EQ(g.lo, w.lo) << what;
        ASSERT_LE(g.tty, got.tty.size()) << what;
        ASSERT_LE(w.tty, want.tty.size()) << what;
        EXPECT_EQ(got.tty.substr(loaded_at, g.tty - loaded_at), want.tty.substr(saved_at, w.tty - saved_at)) << what;
    }

    // The loaded run prints from the load on what the unbroken run printed from the save on, and
    // ends with the same registers. k0 and k1 are the kernel's exception scratch: they hold what
    // the last exception left, which moves when the post-load boost shortens the drive's waits.
    static void expect_same_end(const DemoEnd& want, uint64_t saved_at, const DemoEnd& got, uint64_t loaded_at,
                                bool boosted, const std::string& what) {
        EXPECT_TRUE(got.exited) << what;
        ASSERT_LE(saved_at, want.tty.size()) << what;
        ASSERT_LE(loaded_at, got.tty.size()) << what;
        EXPECT_EQ(got.tty.substr(loaded_at), want.tty.substr(saved_at)) << what;
        EXPECT_EQ(got.cpu.pc, want.cpu.pc) << what;
        for (int i = 0; i < 32; ++i) {
            if (boosted && (i == 26 || i == 27)) continue;
            EXPECT_EQ(got.cpu.r[i], want.cpu.r[i]) << what << ": r" << i;
        }
        EXPECT_EQ(got.cpu.hi, want.cpu.hi) << what;
        EXPECT_EQ(got.cpu.lo, want.cpu.lo) << what;
        if (boosted) {
            EXPECT_LE(got.frames, want.frames) << what;
        } else {
            EXPECT_EQ(got.frames, want.frames) << what << ": without a boosted wait the run keeps its pace";
        }
    }

    testsupport::ScratchDir folder{"demo_replay"};
    const std::string disc = PSXZORV_DEMO_DIR "/demo.iso";
    CPUState cpu;
};

TEST_F(DemoReplay, QuickSavesAtEveryTenthFrameLoadToTheSameEnd) {
    g_run = DemoRun{};
    g_run.save_every = true;
    const DemoEnd unbroken = run_demo();
    ASSERT_TRUE(unbroken.exited);
    char crc_line[40];
    std::snprintf(crc_line, sizeof crc_line, "demo: vram crc=%08x\n", openbios_test::demo_scene_expected_crc());
    ASSERT_NE(unbroken.tty.find(crc_line), std::string::npos) << unbroken.tty;
    ASSERT_GE(unbroken.frames, 150u) << unbroken.tty;
    const std::map<uint32_t, std::vector<uint8_t>> states = g_run.states;
    const std::map<uint32_t, uint32_t> written_at = g_run.written_at;
    const std::map<uint32_t, uint64_t> tty_at = g_run.tty_at;
    for (uint32_t frame = kSaveEvery; frame < unbroken.frames; frame += kSaveEvery) {
        ASSERT_EQ(states.count(frame), 1u) << "no state written for F5 at frame " << frame;
        EXPECT_EQ(written_at.at(frame), frame) << "the save of frame " << frame << " waited";
    }

    uint32_t kept_pace = 0;
    for (const auto& [frame, bytes] : states) {
        g_run = DemoRun{};
        g_run.load_frame = 1;
        g_run.loaded_from = frame;
        const DemoEnd loaded = run_demo(&bytes);  // the fresh machine finds the state in its quick slot
        const std::string what = "state of frame " + std::to_string(frame);
        EXPECT_TRUE(g_run.loaded) << what;
        if (g_run.boosted || loaded.exited) {
            expect_same_end(unbroken, tty_at.at(frame), loaded, g_run.tty_at_load, g_run.boosted, what);
        }
        if (!g_run.boosted) {
            ++kept_pace;
            expect_same_window(unbroken, tty_at.at(frame), loaded, g_run.tty_at_load, frame, what);
        }
    }
    EXPECT_GT(kept_pace, states.size() / 2) << "states saved after the disc reads resume at the same pace";
}

// Without a game.toml entry the slot store takes the disc's boot executable's initial PC.
TEST(SavestateEntry, ComesFromTheGameConfigElseTheDiscsBootExecutable) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "the demo disc was not built (no cross compiler)";
    const std::string disc = PSXZORV_DEMO_DIR "/demo.iso";
    StartupState startup;
    EXPECT_EQ(savestate_run_entry(startup, disc), 0x80010000u) << "the boot executable's header";
    EXPECT_EQ(savestate_run_entry(startup, ""), 0u);
    EXPECT_EQ(savestate_run_entry(startup, std::string(PSXZORV_DEMO_DIR) + "/missing.iso"), 0u);
    startup.config.emplace();
    EXPECT_EQ(savestate_run_entry(startup, disc), 0x80010000u) << "a game.toml without an entry";
    startup.config->entry_pc = 0x80020000u;
    EXPECT_EQ(savestate_run_entry(startup, disc), 0x80020000u);
}

}  // namespace

}  // namespace machine_replay_test
