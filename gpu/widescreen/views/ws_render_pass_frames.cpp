// Render passes per guest frame: the plan, the passes of its phases, the flip-shown switch and
// switching frame interpolation over to render-pass pictures.
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/widescreen/views/ws_render_pass.h"

namespace {

int s_crossfade = -1;  // -1 unknown, 0 off, 1 on

int call(int (*fn)(uint32_t), uint32_t value) { return fn != nullptr ? fn(value) : 0; }

}  // namespace

extern "C" int psx_mod_render_pass_plan(uint32_t rate, uint32_t lead, uint32_t* phases, uint32_t capacity) {
    render_pass_disarm_plan();
    if (rate < 1 || rate > 8 || lead > 8 || phases == nullptr || capacity == 0 || render_pass_status(0) != 0)
        return 0;
    int32_t planned_phases[16];
    uint32_t wanted = 0;
    const uint32_t room = capacity < 16 ? capacity : 16;
    const int planned = gl_renderer_pass_plan(rate, lead, planned_phases, room, &wanted);
    if (planned <= 0) {
        render_pass_note_plan_refused(wanted);
        return 0;
    }
    for (int i = 0; i < planned; ++i) phases[i] = uint32_t(planned_phases[i]);
    render_pass_arm_plan(rate, wanted, uint32_t(planned));
    return planned;
}

extern "C" int psx_mod_render_pass_frame(CPUState* cpu, const RenderPassFrameRequest* request,
                                         RenderPassCallback callback, void* user) {
    const int status = render_pass_status(0);
    const int crossfade = status == 2 || status == 3 ? 1 : 0;
    if (crossfade != s_crossfade) {
        s_crossfade = crossfade;
        call(render_pass_host_hooks().set_interpolation_blend, crossfade ? 1 : 2);
    }
    if (cpu == nullptr || request == nullptr || callback == nullptr || request->size < 20 || request->rate == 0 ||
        request->width == 0 || request->height == 0)
        return 0;
    uint32_t phases[16];
    const int planned = psx_mod_render_pass_plan(request->rate, request->lead, phases, 16);
    int succeeded = 0;
    for (int i = 0; i < planned; ++i) {
        const RenderPassRequest pass{16, phases[i], request->x, request->y, request->width, request->height};
        succeeded += psx_mod_render_pass(cpu, &pass, callback, user);
    }
    return succeeded;
}

extern "C" int psx_mod_set_render_pass_flip(int flip) {
    if (flip != 0 && flip != 1) return 0;
    gl_renderer_pass_set_flip_shown(flip);
    return 1;
}

extern "C" int psx_mod_activate_render_pass_rate(const char* package, const char* feature, const char* option,
                                                 int flip) {
    const RenderPassHostHooks& hooks = render_pass_host_hooks();
    char value[16] = {};
    if (hooks.option_value != nullptr) hooks.option_value(package, feature, option, value, sizeof value);
    uint32_t rate = 0;
    if (std::strcmp(value, "display") != 0 && value[0] != '\0') {
        bool digits = true;
        for (const char* c = value; *c != '\0'; ++c) digits = digits && *c >= '0' && *c <= '9';
        if (digits) rate = uint32_t(std::strtoul(value, nullptr, 10));
    }
    s_crossfade = 0;
    if (!call(hooks.set_interpolation_source, 1)) return 0;
    if (!psx_mod_set_render_pass_flip(flip)) return 0;
    if (!call(hooks.set_interpolation_blend, 2)) return 0;
    return call(hooks.set_interpolation, rate);
}
