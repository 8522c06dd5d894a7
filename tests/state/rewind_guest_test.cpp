// Rewind over a running guest program: a snapshot at every counted frame, then stepping back to
// the third-newest restores exactly the machine of that frame (RAM, VRAM, registers, cycles); the
// texture residency of the snapshots stays within 32 MiB, at the default depth and at 200.
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <vector>

#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/textures/hd_texture_pack.h"
#include "gpu/vram.h"
#include "guest/video/frames.h"
#include "guest/guest.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/interpreter/dispatcher.h"
#include "state/savestates/hd_residency.h"
#include "state/rewind/rewind.h"
#include "state/rewind/rewind_config.h"
#include "frames_guest.h"
#include "state_fixture.h"
#include "support/scratch_dir.h"

namespace rewind_guest_test {

namespace {

using namespace statetest;
using testsupport::guest_word;

constexpr uint32_t kFrames = 8;  // the program ends after FRAMES_TARGET (12)

uint32_t g_resumed_pc = 0;

// A texture-pack stand-in whose residency is 12 MiB tagged with the number of saves so far; a load
// records the tag it was given.
constexpr size_t kResidencyBytes = size_t(12) << 20;
size_t g_residency_size = kResidencyBytes;
uint8_t g_residency_saves = 0;
int g_residency_loaded_tag = -1;
int fake_residency_save(uint8_t** buffer, size_t* size) {
    *buffer = static_cast<uint8_t*>(std::calloc(g_residency_size, 1));
    **buffer = ++g_residency_saves;
    *size = g_residency_size;
    return 1;
}
int fake_residency_load(const uint8_t* bytes, size_t) {
    g_residency_loaded_tag = bytes[0];
    return 1;
}

class RewindGuest : public GuestProgramMachine {
protected:
    void SetUp() override {
        GuestProgramMachine::SetUp();
        if (IsSkipped()) return;
        setenv("PSX_REWIND", "1", 1);
        setenv("PSX_REWIND_INTERVAL", "1", 1);
        rewind_config_reset();
        psx_rewind_reset_for_test();
        psx_rewind_set_resume_for_test([](uint32_t pc) { g_resumed_pc = pc; });
        psx_rewind_configure(kIntegrity, kEntry);
    }
    void TearDown() override {
        gpu_hd_textures_shutdown();
        gpu_hd_textures_bind_vram(nullptr);
        state_hd_residency_override_for_test(nullptr, nullptr);
        g_residency_size = kResidencyBytes;
        psx_rewind_reset_for_test();
        unsetenv("PSX_REWIND");
        unsetenv("PSX_REWIND_INTERVAL");
        unsetenv("PSX_REWIND_DEPTH");
        rewind_config_reset();
    }
    void run_until(uint32_t frames, const testsupport::GuestProgram& program) {
        statetest::run_frames_until(&cpu, frames, program);
    }
};

TEST_F(RewindGuest, SteppingBackRestoresTheMachineOfThatFrame) {
    const testsupport::GuestProgram program = testsupport::load_guest_program("frames");
    cpu.pc = program.entry;
    std::vector<MachineImage> images;
    std::vector<uint64_t> cycles;
    for (uint32_t f = 1; f <= kFrames; ++f) {
        ASSERT_NO_FATAL_FAILURE(run_until(f, program));
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, cpu.pc);
        ASSERT_EQ(psx_rewind_snap_count(), f) << "a capture at frame " << f;
        images.push_back(capture(cpu));
        cycles.push_back(psx_get_cycle_count());
    }
    ASSERT_NO_FATAL_FAILURE(run_until(kFrames + 1, program));
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-2);
    psx_rewind_accept();
    psx_rewind_poll(&cpu, cpu.pc);
    const MachineImage& want = images[kFrames - 3];
    EXPECT_EQ(g_resumed_pc, want.cpu.pc);
    const MachineImage now = capture(cpu);
    EXPECT_TRUE(now.ram == want.ram);
    EXPECT_TRUE(now.vram == want.vram);
    EXPECT_EQ(std::memcmp(&now.cpu, &want.cpu, sizeof now.cpu), 0);
    EXPECT_EQ(psx_get_cycle_count(), cycles[kFrames - 3]);
    EXPECT_EQ(psx_rewind_snap_count(), kFrames - 2);
    EXPECT_EQ(psx_rewind_hd_residency_bytes(), 0u) << "no replacement textures: no residency held";
}

// With a texture pack open, stepping back takes the upload tracking of the target frame back: the
// replacement of an upload tracked before the captures shows again after a reset.
TEST_F(RewindGuest, SteppingBackTakesBackTheTextureTracking) {
    const testsupport::GuestProgram program = testsupport::load_guest_program("frames");
    cpu.pc = program.entry;
    testsupport::ScratchDir dir("rewind_hd");
    std::vector<uint16_t> words(256, 0x4321);
    char name[32];
    std::snprintf(name, sizeof name, "%08x-index.png", hd_texture_crc32_words_le(words.data(), words.size()));
    const std::vector<uint8_t> rgba(4 * 4 * 4, 0xFF);
    ASSERT_NE(stbi_write_png((dir.path() / name).c_str(), 4, 4, 4, rgba.data(), 16), 0);
    char error[256];
    ASSERT_EQ(gpu_hd_textures_configure(dir.path().c_str(), 1, 0, error, sizeof error), 1) << error;
    uint16_t* vram = gpu_get_vram_ptr();
    gpu_hd_textures_bind_vram(vram);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) vram[size_t(r) * 1024 + 64 + size_t(c)] = 0x4321;
    gpu_hd_textures_track_upload(64, 0, 16, 16, nullptr);
    for (uint32_t f = 1; f <= 3; ++f) {
        ASSERT_NO_FATAL_FAILURE(run_until(f, program));
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, cpu.pc);
    }
    EXPECT_GT(psx_rewind_hd_residency_bytes(), 0u);
    gpu_hd_textures_reset_tracking();
    const int limits[4] = {0, 0, 63, 15};
    GpuHdTextureImage image{};
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(0x0001, 0, 480, limits, 0, 0, &image), 0);
    ASSERT_NO_FATAL_FAILURE(run_until(4, program));
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-1);
    psx_rewind_accept();
    psx_rewind_poll(&cpu, cpu.pc);
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(0x0001, 0, 480, limits, 0, 0, &image), 1);
    gpu_hd_textures_release_image(&image);
}

TEST_F(RewindGuest, ResidencyAbove32MiBDropsTheOldestSnapshotsAndALoadRestoresTheTargets) {
    const testsupport::GuestProgram program = testsupport::load_guest_program("frames");
    cpu.pc = program.entry;
    g_residency_saves = 0;
    g_residency_loaded_tag = -1;
    state_hd_residency_override_for_test(fake_residency_save, fake_residency_load);
    const uint32_t counts[] = {1, 2, 2, 2};  // a third 12 MiB blob passes 32 MiB: the list is not full
    for (uint32_t f = 1; f <= 4; ++f) {
        ASSERT_NO_FATAL_FAILURE(run_until(f, program));
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, cpu.pc);
        ASSERT_EQ(psx_rewind_snap_count(), counts[f - 1]) << "after the capture at frame " << f;
        EXPECT_EQ(psx_rewind_hd_residency_bytes(), counts[f - 1] * kResidencyBytes);
    }
    uint32_t frame = 0;
    ASSERT_NE(psx_rewind_entry(0, &frame), nullptr);
    EXPECT_EQ(frame, 3u) << "the oldest two went";

    ASSERT_NO_FATAL_FAILURE(run_until(5, program));
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-1);
    psx_rewind_accept();
    psx_rewind_poll(&cpu, cpu.pc);
    EXPECT_EQ(g_residency_loaded_tag, 3) << "the residency saved with frame 3's snapshot";
    EXPECT_EQ(psx_rewind_snap_count(), 1u);
    EXPECT_EQ(psx_rewind_hd_residency_bytes(), kResidencyBytes) << "the newer snapshot's blob is freed";
    EXPECT_EQ(psx_rewind_discard_history(), 1u);
    EXPECT_EQ(psx_rewind_hd_residency_bytes(), 0u);
}

// The deepest history: a snapshot's texture residency still counts against 32 MiB, so 4 MiB blobs
// keep eight snapshots of the 200 the list could hold.
TEST_F(RewindGuest, AtDepth200TheResidencyStaysWithin32MiB) {
    setenv("PSX_REWIND_DEPTH", "200", 1);
    rewind_config_reset();
    psx_rewind_reset_for_test();
    psx_rewind_set_resume_for_test([](uint32_t pc) { g_resumed_pc = pc; });
    psx_rewind_configure(kIntegrity, kEntry);
    ASSERT_EQ(rewind_config().depth, 200u);
    const testsupport::GuestProgram program = testsupport::load_guest_program("frames");
    cpu.pc = program.entry;
    g_residency_size = size_t(4) << 20;
    state_hd_residency_override_for_test(fake_residency_save, fake_residency_load);
    for (uint32_t f = 1; f <= 10; ++f) {
        ASSERT_NO_FATAL_FAILURE(run_until(f, program));
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, cpu.pc);
        EXPECT_EQ(psx_rewind_snap_count(), f < 8 ? f : 8u) << "after the capture at frame " << f;
        EXPECT_LE(psx_rewind_hd_residency_bytes(), 0x2000000u) << "after the capture at frame " << f;
    }
    uint32_t frame = 0;
    ASSERT_NE(psx_rewind_entry(0, &frame), nullptr);
    EXPECT_EQ(frame, 3u) << "the two oldest went";
    ASSERT_NE(psx_rewind_entry(7, &frame), nullptr);
    EXPECT_EQ(frame, 10u);
}

}  // namespace

}  // namespace rewind_guest_test
