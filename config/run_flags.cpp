// Process flags of start-up read by warnings and refusals: headless, hidden window, launcher shown.
#include "config/run_flags.h"

namespace {
int s_headless = 0;
int s_hidden_window = 0;
int s_launcher_shown = 0;
}  // namespace

extern "C" int psx_frontend_headless(void) { return s_headless; }
extern "C" void psx_frontend_set_headless(int on) { s_headless = on != 0; }
extern "C" int psx_frontend_hidden_window(void) { return s_hidden_window; }
extern "C" void psx_frontend_set_hidden_window(int on) { s_hidden_window = on != 0; }
extern "C" int psx_frontend_launcher_shown(void) { return s_launcher_shown; }
extern "C" void psx_frontend_set_launcher_shown(int on) { s_launcher_shown = on != 0; }
