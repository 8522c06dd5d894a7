// The last savestate load of this run, named in the report of a run that ends after it.
#include "frontend/game_run/state_services/run_load_note.h"

#include <cstdint>
#include <cstdio>

#include "runtime/clock/host_frame.h"

namespace {

bool s_loaded = false;
uint64_t s_frame = 0;

}  // namespace

void run_load_note_loaded(void) {
    s_loaded = true;
    s_frame = psx_host_frame_count();
}

void run_load_note_reset(void) {
    s_loaded = false;
    s_frame = 0;
}

std::string run_load_note_text(void) {
    if (!s_loaded) return {};
    char text[128];
    std::snprintf(text, sizeof text, "a savestate was loaded at frame %llu; the loaded state is the likely cause",
                  static_cast<unsigned long long>(s_frame));
    return text;
}
