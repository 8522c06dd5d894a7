// Player 1's pad-extension chain, run once per input step and shared by its callers.
#include "devices/input/pads/pad_ext_frame.h"

#include "devices/input/pads/pad_ext.h"

namespace {

bool s_open = false;
bool s_resolved = false;
int s_result = 0;
PsxNetPad s_pad{};

}  // namespace

extern "C" void pad_ext_frame_begin(void) {
    s_open = true;
    s_resolved = false;
}

extern "C" void pad_ext_frame_end(void) { s_open = s_resolved = false; }

extern "C" int pad_ext_frame_resolve(PsxNetPad* pad) {
    if (!s_open) return pad_ext_resolve(&pad_ext_sampler_ops(), 0, pad);
    if (!s_resolved) {
        s_pad = PsxNetPad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0, 0};
        s_result = pad_ext_resolve(&pad_ext_sampler_ops(), 0, &s_pad);
        s_resolved = true;
    }
    *pad = s_pad;
    return s_result;
}
