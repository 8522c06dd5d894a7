// The frame loop's picture and movie services.
#include "frontend/game_run/video_services_start.h"

#include "devices/cdrom/cdrom_debug.h"
#include "devices/mdec/mdec.h"
#include "frontend/frame_loop/frame_services.h"
#include "gpu/opengl/gl_settings.h"
#include "runtime/memory/memory.h"

void video_fill_services(FrameLoopServices* s) {
    s->mdec_recently_active = mdec_recently_active;
    s->mdec_decode_count = [] { return uint64_t{mdec_get_decode_count()}; };
    s->xa_stream_playing = cdrom_xa_stream_active;
    s->set_scanlines = gl_renderer_set_scanlines;
    // The movie skip reads the current movie's number and writes its end total as the host.
    s->read_byte = [](uint32_t address) { return uint8_t(psx_read_byte(address)); };
    s->write_half = [](uint32_t address, uint16_t value) { psx_host_write_half(address, value); };
}
