// Launcher UI automation: script parsing, the per-frame step, injected SDL events and screenshots.
#include "launcher/window/launcher_automation.h"

#include <SDL.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_discs.h"
#include "launcher/window/launcher_gl.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/setup/prep_job.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "runtime/env_switch.h"
#include "runtime/path_trust.h"

namespace {

constexpr int kMaxCommands = 64;
constexpr SDL_JoystickID kInjectedPad = 42;  // belongs to no real device

bool s_active = false;
bool s_trace = false;
int s_count = 0;
int s_next = 0;
int s_wait = 0;
SDL_Keycode s_pending_key = 0;
char s_text[256];
char* s_commands[kMaxCommands];
char s_script[2048];
// A drag in progress: its step (0 none) and its start and end in window coordinates.
int s_drag_step = 0;
float s_drag[4];

bool starts(const char* command, const char* prefix) { return std::strncmp(command, prefix, std::strlen(prefix)) == 0; }

int number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

Uint32 window_id(const LauncherPlatform* p) {
    return p != nullptr && p->window != nullptr ? SDL_GetWindowID(p->window) : 0;
}

bool window_command(const char* c) {
    return starts(c, "size:") || starts(c, "click:") || starts(c, "drag:") || starts(c, "key:") || starts(c, "tap:") || starts(c, "text:") ||
           starts(c, "wait:") || starts(c, "shot:") || std::strcmp(c, "quit") == 0;
}

void push_key(const LauncherPlatform* p, SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id(p);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    const int result = SDL_PushEvent(&e);
    if (s_trace) {
        std::fprintf(stderr, "[ri1d482-trace] push key=%d scancode=%d down=%d window=%u result=%d\n",
                     static_cast<int>(key), static_cast<int>(e.key.keysym.scancode), down ? 1 : 0, e.key.windowID,
                     result);
    }
}

void pad_button(int button) {
    if (button < 0 || button > 31) return;
    for (const Uint32 type : {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.cbutton.which = kInjectedPad;
        e.cbutton.button = static_cast<Uint8>(button);
        e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}

void pad_axis(int axis, int value) {
    if (axis < 0 || axis > 5 || value < -32768 || value > 32767) return;
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = kInjectedPad;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    SDL_PushEvent(&e);
}

void move_mouse(const LauncherPlatform* p, float x, float y) {
    if (p != nullptr && p->window != nullptr && (SDL_GetWindowFlags(p->window) & SDL_WINDOW_HIDDEN) == 0) {
        SDL_WarpMouseInWindow(p->window, static_cast<int>(x), static_cast<int>(y));
    }
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = window_id(p);
    motion.motion.x = static_cast<Sint32>(x);
    motion.motion.y = static_cast<Sint32>(y);
    SDL_PushEvent(&motion);
}

void left_button(const LauncherPlatform* p, Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window_id(p);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(x);
    e.button.y = static_cast<Sint32>(y);
    SDL_PushEvent(&e);
}

void click(const LauncherPlatform* p, float x, float y) {
    move_mouse(p, x, y);
    left_button(p, SDL_MOUSEBUTTONDOWN, x, y);
    left_button(p, SDL_MOUSEBUTTONUP, x, y);
}

// One frame of a drag: press at the start, move halfway and to the end, hold there a frame, release.
void drag_step(const LauncherPlatform* p) {
    const float x0 = s_drag[0], y0 = s_drag[1], x1 = s_drag[2], y1 = s_drag[3];
    switch (s_drag_step++) {
        case 1: left_button(p, SDL_MOUSEBUTTONDOWN, x0, y0); break;
        case 2: move_mouse(p, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f); break;
        case 3:
        case 4: move_mouse(p, x1, y1); break;
        default:
            left_button(p, SDL_MOUSEBUTTONUP, x1, y1);
            s_drag_step = 0;
            break;
    }
}

void set_view_by_key(LauncherModel* m, const char* key) {
    static const struct {
        const char* key;
        int view;
    } kViews[] = {{"dashboard", 0}, {"settings", 1}, {"controller", 2}, {"assist_tools", 5}, {"credits", 6},
                  {"mods", 4},      {"netplay_mode", 8}, {"netplay", 3}, {"lobby", 7}};
    for (const auto& v : kViews) {
        if (std::strcmp(key, v.key) == 0) {
            launcher_model_set_view(m, v.view);
            return;
        }
    }
}

void resource_import(LauncherModel* m, const char* argument) {
    const char* colon = std::strchr(argument, ':');
    if (colon == nullptr || colon - argument > 95) return;
    char name[96];
    std::memcpy(name, argument, static_cast<size_t>(colon - argument));
    name[colon - argument] = '\0';
    const ZorvLauncherCModProvider* provider = m->game != nullptr ? m->game->mod_provider : nullptr;
    if (provider == nullptr || provider->feature_get == nullptr) return;
    ZorvLauncherCModFeature feature{};
    if (provider->feature_get(provider->context, m->mod_feature_index, &feature) == 0) return;
    launcher_model_import_mod_resource(m, feature.package_id, feature.id, name, colon + 1);
}

void shot(const LauncherPlatform* p, const char* path) {
    launcher_capture_png(path, p != nullptr ? p->pixel_width : 0, p != nullptr ? p->pixel_height : 0);
}

// Runs one command; true for `quit`.
bool run(LauncherPlatform* p, LauncherModel* m, const char* c) {
    int a = 0;
    int b = 0;
    float fx = 0;
    float fy = 0;
    if (starts(c, "view:")) {
        set_view_by_key(m, c + 5);
    } else if (starts(c, "mod-select:")) {
        m->mod_feature_index = number(c + 11);
    } else if (starts(c, "resource-import:")) {
        resource_import(m, c + 16);
    } else if (std::strcmp(c, "wait-ready") == 0) {
        if (m->job_busy) --s_next;  // run again next frame
    } else if (starts(c, "player:")) {
        const int player = number(c + 7);
        m->config_player = player < 0 ? 0 : player > 7 ? 7 : player;
    } else if (starts(c, "tab:")) {
        launcher_model_set_player_tab(m, number(c + 4));
    } else if (starts(c, "start:")) {
        launcher_model_select_start(m, number(c + 6));
    } else if (starts(c, "disc:")) {
        launcher_model_select_disc(m, number(c + 5));
    } else if (starts(c, "cardtab:")) {
        launcher_model_set_card_tab(m, number(c + 8));
    } else if (starts(c, "capbtn:")) {
        launcher_model_begin_capture(m, number(c + 7));
    } else if (starts(c, "cappad:")) {
        launcher_model_begin_pad_capture(m, number(c + 7));
    } else if (starts(c, "padbutton:")) {
        pad_button(number(c + 10));
    } else if (starts(c, "padaxis:")) {
        if (std::sscanf(c + 8, "%d,%d", &a, &b) == 2) pad_axis(a, b);
    } else if (starts(c, "caphk:")) {
        launcher_model_begin_hk_capture(m, number(c + 6));
    } else if (starts(c, "capassist:")) {
        if (std::sscanf(c + 10, "%d,%d", &a, &b) == 2) launcher_model_begin_assist_capture(m, a, b != 0);
    } else if (starts(c, "size:")) {
        if (std::sscanf(c + 5, "%dx%d", &a, &b) == 2 && a >= 1 && b >= 1 && p != nullptr && p->window != nullptr) {
            SDL_SetWindowSize(p->window, a, b);
            launcher_platform_refresh_metrics(p);
        }
    } else if (starts(c, "click:")) {
        if (std::sscanf(c + 6, "%f,%f", &fx, &fy) == 2) click(p, fx, fy);
    } else if (starts(c, "drag:")) {
        if (std::sscanf(c + 5, "%f,%f,%f,%f", &s_drag[0], &s_drag[1], &s_drag[2], &s_drag[3]) == 4) {
            move_mouse(p, s_drag[0], s_drag[1]);
            s_drag_step = 1;
        }
    } else if (starts(c, "key:")) {
        const char* name = c + 4;
        const SDL_Keycode key = std::strcmp(name, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
        if (key == SDLK_UNKNOWN) {
            std::fprintf(stderr, "[dbg] unknown key: %s\n", name);
        } else {
            push_key(p, key, true);
            s_pending_key = key;
        }
    } else if (starts(c, "tap:")) {
        // "tap:NAME" or "tap:NAME,COUNT": presses and releases queued together, as a tap shorter
        // than a frame reaches the window.
        char name[64];
        int count = 1;
        const char* comma = std::strchr(c + 4, ',');
        std::snprintf(name, sizeof name, "%.*s", comma != nullptr ? static_cast<int>(comma - (c + 4)) : 63, c + 4);
        if (comma != nullptr) count = number(comma + 1);
        const SDL_Keycode key = SDL_GetKeyFromName(name);
        if (key == SDLK_UNKNOWN || count < 1 || count > 32) {
            std::fprintf(stderr, "[dbg] bad tap: %s\n", c + 4);
        } else {
            for (int i = 0; i < count; ++i) {
                push_key(p, key, true);
                push_key(p, key, false);
            }
        }
    } else if (starts(c, "text:")) {
        std::snprintf(s_text, sizeof s_text, "%s", c + 5);
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id(p);
        SDL_strlcpy(e.text.text, s_text, sizeof e.text.text);
        SDL_PushEvent(&e);
    } else if (starts(c, "wait:")) {
        s_wait = number(c + 5);
    } else if (starts(c, "shot:")) {
        shot(p, c + 5);
    } else if (std::strcmp(c, "quit") == 0) {
        return true;
    } else {
        std::fprintf(stderr, "[dbg] unknown command: %s\n", c);
    }
    return false;
}

int step(LauncherPlatform* p, LauncherModel* m) {
    if (!s_active) return 0;
    if (s_pending_key != 0) {
        push_key(p, s_pending_key, false);
        s_pending_key = 0;
        return 0;
    }
    if (s_drag_step != 0) {
        drag_step(p);
        return 0;
    }
    if (m != nullptr && m->exit_request != 0) return 0;
    if (s_wait > 0) {
        --s_wait;
        return 0;
    }
    if (s_next >= s_count) return 1;
    const char* command = s_commands[s_next];
    if (m == nullptr && !window_command(command)) return 0;
    ++s_next;
    return run(p, m, command) ? 1 : 0;
}

}  // namespace

extern "C" void launcher_debug_init(void) {
    s_pending_key = 0;
    s_drag_step = 0;
    s_next = 0;
    s_wait = 0;
    s_count = 0;
    s_active = false;
    const char* script = env_switch_text("ZUZ_SCRIPT");
    if (script == nullptr || script[0] == '\0') return;
    const char* trace = env_switch_text("RI1D482_SETTINGS_ACTIONS_TRACE");
    s_trace = trace != nullptr && trace[0] != '\0' && std::strcmp(trace, "0") != 0;
    std::snprintf(s_script, sizeof s_script, "%s", script);
    char* cursor = s_script;
    while (cursor != nullptr && s_count < kMaxCommands) {
        char* end = std::strchr(cursor, ';');
        if (end != nullptr) *end = '\0';
        while (*cursor == ' ') ++cursor;
        if (*cursor != '\0') s_commands[s_count++] = cursor;
        cursor = end != nullptr ? end + 1 : nullptr;
    }
    s_active = s_count > 0;
    if (s_active) std::fprintf(stderr, "[dbg] script: %d commands\n", s_count);
}

extern "C" int launcher_debug_active(void) { return s_active ? 1 : 0; }

extern "C" int launcher_debug_step(LauncherPlatform* platform, LauncherModel* model) {
    if (model == nullptr) return launcher_debug_step_pending(platform);
    const int ended = step(platform, model);
    if (ended != 0) model->exit_request = 2;
    return ended;
}

extern "C" int launcher_debug_step_pending(LauncherPlatform* platform) { return step(platform, nullptr); }

extern "C" int launcher_capture_png(const char* path, int width, int height) {
    if (width < 1 || height < 1) return 0;
    bool ok = path != nullptr && launcher_gl_ready();
    std::vector<unsigned char> pixels;
    if (ok) {
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < count; ++i) std::memmove(&pixels[i * 3], &pixels[i * 4], 3);
        const size_t row = static_cast<size_t>(width) * 3;
        std::vector<unsigned char> scratch(row);
        for (int y = 0; y < height / 2; ++y) {  // GL's rows run bottom-up
            unsigned char* top = &pixels[static_cast<size_t>(y) * row];
            unsigned char* bottom = &pixels[static_cast<size_t>(height - 1 - y) * row];
            std::memcpy(scratch.data(), top, row);
            std::memcpy(top, bottom, row);
            std::memcpy(bottom, scratch.data(), row);
        }
        FILE* file = path_create_file(path, "wb");
        const auto put = [](void* out, void* data, int size) { std::fwrite(data, 1, size_t(size), static_cast<FILE*>(out)); };
        ok = file != nullptr && stbi_write_png_to_func(put, file, width, height, 3, pixels.data(), width * 3) != 0;
        if (file != nullptr) ok = std::ferror(file) == 0 && std::fclose(file) == 0 && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path != nullptr ? path : "");
        return 0;
    }
    std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    return 1;
}
