// Widescreen packets drawn by the software renderer over a 320-wide display, every frame a world
// scene; the renderer in use before is put back after each test.
#pragma once

#include <cstdint>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_scene.h"
#include "widescreen_packet_fixture.h"

namespace wsgpu {

class WsSoftwareTest : public WsPacketTest {
protected:
    void SetUp() override {
        WsPacketTest::SetUp();
        previous_backend_ = gr_backend();
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gpu_reset_state(1);  // the software renderer takes the GPU's VRAM
        show_display(k320);
        psx_mod_set_world_scene_predicate(world_scene);
    }
    void TearDown() override {
        gpu_ws_configure(4, 3, 0, 0, 0);
        psx_mod_set_world_scene_predicate(nullptr);
        WsPacketTest::TearDown();
        gr_set_backend(previous_backend_);
    }
    static int32_t world_scene() { return 1; }

    int previous_backend_ = 0;
};

}  // namespace wsgpu
