// The host UI's input sink, on the emulation thread.
#include "devices/input/host_input_sink.h"

namespace {

PsxHostInputSink s_sink = nullptr;
void* s_user = nullptr;

}  // namespace

extern "C" void psx_host_set_input_sink(PsxHostInputSink sink, void* user) {
    s_sink = sink;
    s_user = sink ? user : nullptr;
}

extern "C" int psx_host_input_sink_dispatch(const SDL_Event* event) {
    if (!s_sink || !event) return 0;
    return s_sink(event, s_user) ? 1 : 0;
}
