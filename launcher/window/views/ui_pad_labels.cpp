// Texts of gamepad binding codes: button names, axis directions and chords.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/window/views/ui_views.h"

const char* settings_pad_button_label(int button) {
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    if (name == nullptr || name[0] == '\0') return "button";
    struct Alias {
        const char* sdl;
        const char* shown;
    };
    static constexpr Alias kAliases[] = {
        {"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};
    for (const Alias& a : kAliases) {
        if (std::strcmp(name, a.sdl) == 0) return a.shown;
    }
    return name;
}

void settings_pad_label(int code, char* out, int size) {
    if (out == nullptr || size <= 0) return;
    const size_t n = static_cast<size_t>(size < 96 ? size : 96);
    if (code <= 0) {
        std::snprintf(out, n, "(unbound)");
    } else if (code <= 99) {
        std::snprintf(out, n, "%s", settings_pad_button_label(code - 1));
    } else if (code <= 999) {
        const char* axis = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>((code - 100) / 2));
        std::snprintf(out, n, "%s%c", axis != nullptr && axis[0] != '\0' ? axis : "axis", code % 2 != 0 ? '+' : '-');
    } else {
        std::string chord;
        const unsigned mask = static_cast<unsigned>(code - 1000);
        for (int b = 0; b < 32; ++b) {
            if ((mask & (1u << b)) == 0) continue;
            if (!chord.empty()) chord += " + ";
            chord += settings_pad_button_label(b);
            if (chord.size() > 95) chord.resize(95);
        }
        std::snprintf(out, n, "%s", chord.empty() ? "(unbound)" : chord.c_str());
    }
}
