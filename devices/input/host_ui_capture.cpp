// The host UI capture flag, on the emulation thread.
#include "devices/input/host_ui_capture.h"

namespace {

int s_capture = 0;

}  // namespace

extern "C" void psx_host_set_ui_capture(int on) { s_capture = on != 0 ? 1 : 0; }

extern "C" int psx_host_ui_capture_active(void) { return s_capture; }
