// The game version text the launcher's dashboard header shows.
#include "launcher/model/game_version.h"

#include <cstring>

namespace {
char s_game_version[128];
}  // namespace

extern "C" void zorv_launcher_set_game_version(const char* text) {
    const size_t length = text == nullptr ? 0 : strnlen(text, sizeof s_game_version - 1);
    if (length > 0) std::memcpy(s_game_version, text, length);
    s_game_version[length] = '\0';
}

extern "C" const char* zorv_launcher_get_game_version(void) { return s_game_version; }
