// The display ring under the Vulkan renderer shares the rows the renderer's read-backs leave alone:
// every kept frame is still the CPU copy of VRAM it showed, however the read-backs rewrote it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "debug/commands/traces/frame_records.h"
#include "debug/commands/video/display_ring.h"
#include "tests/debug/commands/video/display_ring_setup.h"
#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/server/output_folders.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "gpu/vulkan/vk_services.h"
#include "support/scratch_dir.h"
#include "tests/gpu/vulkan/vk_session.h"

namespace display_ring_vk_test {

namespace {

using RingVram = std::vector<uint16_t>;

class DebugDisplayRingVk : public VkSessionTest {
protected:
    void SetUp() override {
        display_ring_setup::start_debug_commands(scratch_, &cpu_);
        ASSERT_TRUE(start_renderer(1)) << session_->error();
        gr_install_table(vk_backend_get(), GR_BACKEND_VULKAN);
        gpu_reset_state(1);  // the renderer on the core's VRAM, staged to the device
        vk_renderer_restage_vram_after_savestate();
        display_ring_setup::show_320x240_display();
    }
    void TearDown() override {
        display_ring_setup::stop_debug_commands();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
        stop_renderer();
        gpu_reset_state(1);
    }
    static RingVram live() { return RingVram(gpu_get_vram_ptr(), gpu_get_vram_ptr() + 1024 * 512); }
    testsupport::ScopedEnv ring_{"PSX_DISPLAY_RING", "1"};
    testsupport::ScratchDir scratch_{"display_ring_vk"};
    CPUState cpu_{};
};

// The device draws (the fill also into the CPU copy, the triangle and the rectangles only on the
// device); a read-back brings the device's rows into the CPU copy, which the ring reads. A frame
// after a read-back whose rows went unmarked would show the rows of the frame before it.
TEST_F(DebugDisplayRingVk, EveryKeptFrameIsTheCpuCopyItShowed) {
    const GpuBackend& t = *vk_backend_get();
    const struct Step {
        const char* what;
        void (*run)(const GpuBackend&);
    } steps[] = {
        {"fill, read back", [](const GpuBackend& g) { g.fill_rect(0, 0, 320, 240, 0x4210); }},
        {"triangle, read back",
         [](const GpuBackend& g) { g.draw_flat_triangle(10, 10, 150, 30, 40, 140, 0x03E0); }},
        {"nothing", [](const GpuBackend&) {}},
        {"rectangle not yet read back", [](const GpuBackend& g) { g.draw_flat_rect(0, 100, 320, 8, 0x7C00); }},
        {"read back", [](const GpuBackend&) {}},
        {"rectangle over the same rows, read back",
         [](const GpuBackend& g) { g.draw_flat_rect(0, 100, 320, 8, 0x001F); }},
    };
    std::vector<RingVram> shown;
    for (const Step& s : steps) {
        s.run(t);
        if (std::strstr(s.what, "read back") != nullptr && std::strstr(s.what, "not yet") == nullptr) {
            vk_renderer_sync_cpu();
        }
        shown.push_back(live());
        debug_server_record_frame(0);
    }
    EXPECT_TRUE(shown[1] != shown[0]) << "the triangle was read back";
    EXPECT_TRUE(shown[3] == shown[2]) << "the CPU copy waits for the read-back";
    EXPECT_TRUE(shown[4] != shown[3]) << "the read-back rewrote the rows";
    EXPECT_TRUE(shown[5] != shown[4]) << "and again";
    for (size_t f = 0; f < shown.size(); ++f) {
        const RingVram kept = display_ring_setup::kept_vram(scratch_, f);
        ASSERT_FALSE(kept.empty()) << steps[f].what;
        EXPECT_TRUE(kept == shown[f]) << steps[f].what;
    }
}

}  // namespace

}  // namespace display_ring_vk_test
