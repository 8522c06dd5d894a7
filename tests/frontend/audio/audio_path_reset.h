// The host audio path put back between the audio tests of the frontend.
#pragma once

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu_output_ring.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/audio_sync.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/frame_loop/host_menus/host_osd.h"

namespace audiotest {

// The host stream shut and reset, the SPU output ring and the audio trace emptied, audio sync off
// and the volume at 100.
inline void reset_audio_path() {
    host_audio_shutdown();
    host_audio_reset_for_test();
    spu_output_reset_for_test();
    audio_trace_reset_for_test();
    psx_audio_sync_set_enabled(0);
    host_volume_set(100);
}

}  // namespace audiotest
