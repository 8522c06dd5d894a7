// The deferred VRAM peek: while recording, the render thread reads the area at its place in the
// command stream; the caller waits until its buffer is written.
#include <cstring>

#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/gl_rt_backend.h"

namespace {

int s_peek_result = 0;

}  // namespace

void rth_fbo_peek_exec(const void* payload) {
    int32_t w[6];
    std::memcpy(w, payload, sizeof w);
    const uint64_t address = uint64_t(uint32_t(w[4])) | uint64_t(uint32_t(w[5])) << 32;
    s_peek_result = gl_renderer_fbo_peek(w[0], w[1], w[2], w[3], reinterpret_cast<uint16_t*>(uintptr_t(address)));
}

extern "C" int gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, uint16_t* dst) {
    if (!rth_record_mode()) return gl_renderer_fbo_peek(x, y, w, h, dst);
    if (!gl_ready() || dst == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 1024 || y + h > 512) return 0;
    const uint64_t address = uint64_t(uintptr_t(dst));
    const int32_t words[6] = {x, y, w, h, int32_t(uint32_t(address)), int32_t(uint32_t(address >> 32))};
    s_peek_result = 0;
    if (!rth_rec_ints(kOpFboPeek, 0, 6, words)) return 0;
    // The buffer belongs to the caller: it must be written before the caller can reuse it.
    rt_drain();
    return s_peek_result;
}
