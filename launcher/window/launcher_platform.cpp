// Launcher platform layer: window open with the two screen fits, metrics, icon, present and close.
#include "launcher/window/launcher_platform.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/window/boot_timing.h"
#include "runtime/env_switch.h"

namespace {

bool s_quit_sdl_on_close = true;

// ZUZ_FORCE_USABLE_BOUNDS as "WxH" with both sides at least 1.
bool forced_bounds(int* width, int* height) {
    const char* text = env_switch_value("ZUZ_FORCE_USABLE_BOUNDS");
    int w = 0;
    int h = 0;
    if (text == nullptr || std::sscanf(text, "%dx%d", &w, &h) != 2 || w < 1 || h < 1) return false;
    *width = w;
    *height = h;
    return true;
}

void quit_sdl_if_asked() {
    if (s_quit_sdl_on_close) SDL_Quit();
}

// Position of a w x h window centred in an area, inside its borders.
void centred_in(const SDL_Rect& area, int top, int left, int bottom, int right, int w, int h, int* x, int* y) {
    const int half_x = std::max(0, (area.w - (left + right) - w) / 2);
    *x = area.x + left + half_x;
    *y = std::max(area.y + top + (area.h - (top + bottom) - h) / 2, area.y + top);
}

// Gives the window the size w x h centred in the area. The window system moves and resizes in two
// steps: the window first shrinks where it stands, then moves, then grows, so that it never
// reaches out of the area on the way.
void resize_into(SDL_Window* window, const SDL_Rect& area, int top, int left, int bottom, int right, int w, int h) {
    int old_w = 0;
    int old_h = 0;
    SDL_GetWindowSize(window, &old_w, &old_h);
    if (old_w > w || old_h > h) SDL_SetWindowSize(window, std::min(old_w, w), std::min(old_h, h));
    int x = 0;
    int y = 0;
    centred_in(area, top, left, bottom, right, w, h, &x, &y);
    SDL_SetWindowPosition(window, x, y);
    if (old_w < w || old_h < h) SDL_SetWindowSize(window, w, h);
}

// The second fit, once the window and its scale exist.
void second_fit(LauncherPlatform* p, int width, int height) {
    const float r = p->window_scale > 0.0f ? p->window_scale : 1.0f;
    const int f = static_cast<int>(r * static_cast<float>(width));
    const int g = static_cast<int>(r * static_cast<float>(height));
    SDL_Rect area{};
    bool known = forced_bounds(&area.w, &area.h);
    if (!known) {
        const int display = SDL_GetWindowDisplayIndex(p->window);
        known = display >= 0 && SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w >= 1 && area.h >= 1;
    }
    if (!known) {
        if (r != 1.0f) {
            SDL_SetWindowSize(p->window, f, g);
            SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            launcher_platform_refresh_metrics(p);
        }
        return;
    }
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right);
    const int margin = 2 * static_cast<int>(16.0f * r);
    const int aw = area.w - margin - (left + right);
    const int ah = area.h - margin - (top + bottom);
    if (aw >= 1 && ah >= 1 && (aw < f || ah < g)) {
        resize_into(p->window, area, top, left, bottom, right, std::min(aw, f), std::min(ah, g));
        SDL_MaximizeWindow(p->window);
    } else {
        resize_into(p->window, area, top, left, bottom, right, f, g);
    }
    launcher_platform_refresh_metrics(p);
}

}  // namespace

void launcher_platform_first_fit(int area_width, int area_height, int* width, int* height) {
    if (area_width < 65 || area_height < 65) return;
    const int w = *width;
    const int h = *height;
    const int aw = area_width - 64;
    const int ah = area_height - 64;
    if (w <= aw && h <= ah) return;
    const double s = std::min(static_cast<double>(aw) / w, static_cast<double>(ah) / h);
    if (!(s > 0.0 && s < 1.0)) return;
    // s x size in whole numbers: the bound side takes the area exactly, the other is cut down.
    const bool height_bound = static_cast<long long>(ah) * w <= static_cast<long long>(aw) * h;
    int fw = height_bound ? static_cast<int>(static_cast<long long>(ah) * w / h) : aw;
    int fh = height_bound ? ah : static_cast<int>(static_cast<long long>(aw) * h / w);
    if (area_width > 883 && fw < 820) fw = 820;
    if (area_height > 663 && fh < 600) fh = 600;
    fw = std::min(fw, aw);
    fh = std::min(fh, ah);
    *width = fw > 0 ? fw : w;
    *height = fh > 0 ? fh : h;
}

void launcher_platform_logical_size(int window_width, int window_height, int pixel_width, int pixel_height,
                                    float scale, int* logical_width, int* logical_height, float* window_scale) {
    *logical_width = window_width;
    *logical_height = window_height;
    *window_scale = 1.0f;
    if (!(scale > 1.0f) || window_width < 1 || pixel_width != window_width) return;
    const int lw = static_cast<int>(static_cast<float>(pixel_width) / scale);
    const int lh = static_cast<int>(static_cast<float>(pixel_height) / scale);
    *logical_width = lw;
    *logical_height = lh;
    if (lw < 1) return;
    *window_scale = static_cast<float>(window_width) / static_cast<float>(lw);
}

extern "C" void launcher_platform_set_quit_sdl(int flag) { s_quit_sdl_on_close = flag != 0; }

extern "C" int launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height) {
    if (p == nullptr) return 0;
    *p = LauncherPlatform{};
    launcher_boot_timing_mark("vui:platform_open:begin");
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return 0;
    }
    // Without a display SDL 2 falls back to its offscreen driver: a launcher nobody can see would
    // wait forever, so it opens there only for an automation script.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !env_switch_set("ZUZ_SCRIPT")) {
        std::fprintf(stderr, "[launcher] no display for the launcher window (video driver %s)\n", driver);
        quit_sdl_if_asked();
        return 0;
    }
    SDL_version linked{};
    SDL_GetVersion(&linked);
    std::fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", linked.major, linked.minor, linked.patch,
                 SDL_GetRevision());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (env_switch_set("ZUZ_SCRIPT") && env_switch_set("ZUZ_TEST_HIDDEN")) flags |= SDL_WINDOW_HIDDEN;

    int w = width;
    int h = height;
    // Centred in the usable area, not on the whole screen: a panel along an edge never covers it.
    int x = static_cast<int>(SDL_WINDOWPOS_CENTERED);
    int y = static_cast<int>(SDL_WINDOWPOS_CENTERED);
    if (width > 0 && height > 0) {
        SDL_Rect area{};
        const bool known = forced_bounds(&area.w, &area.h) ||
                           (SDL_GetNumVideoDisplays() > 0 && SDL_GetDisplayUsableBounds(0, &area) == 0);
        if (known) {
            launcher_platform_first_fit(area.w, area.h, &w, &h);
            centred_in(area, 0, 0, 0, 0, w, h, &x, &y);
        }
    }
    p->window = SDL_CreateWindow(title != nullptr ? title : "Launcher", x, y, w, h, flags);
    if (p->window == nullptr) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
    } else {
        p->gl_context = SDL_GL_CreateContext(p->window);
        if (p->gl_context == nullptr) {
            std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
            SDL_DestroyWindow(p->window);
        }
    }
    if (p->window == nullptr || p->gl_context == nullptr) {
        p->window = nullptr;
        p->gl_context = nullptr;
        quit_sdl_if_asked();
        return 0;
    }
    SDL_GL_MakeCurrent(p->window, p->gl_context);
    SDL_GL_SetSwapInterval(1);
    launcher_platform_refresh_metrics(p);
    if (width > 0 && height > 0) second_fit(p, width, height);
    launcher_boot_timing_mark("vui:platform_open:window+gl_ready");
    return 1;
}

extern "C" void launcher_platform_refresh_metrics(LauncherPlatform* p) {
    if (p == nullptr || p->window == nullptr) return;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(p->window, &w, &h);
    SDL_GL_GetDrawableSize(p->window, &p->pixel_width, &p->pixel_height);
    // SDL 2 reports no display scale of its own: the drawable-to-window ratio stands for it.
    float scale = w > 0 ? static_cast<float>(p->pixel_width) / static_cast<float>(w) : 1.0f;
    if (!(scale > 0.0f)) scale = 1.0f;
    if (const char* forced = env_switch_value("ZUZ_FORCE_SCALE")) {
        const float value = std::strtof(forced, nullptr);
        if (value > 1.0f && value <= 4.0f) scale = value;
    }
    p->ui_scale = scale;
    launcher_platform_logical_size(w, h, p->pixel_width, p->pixel_height, scale, &p->logical_width,
                                   &p->logical_height, &p->window_scale);
}

extern "C" void launcher_platform_set_icon(LauncherPlatform* p, const char* image_path) {
    if (p == nullptr || p->window == nullptr || image_path == nullptr || image_path[0] == '\0') return;
    int w = 0;
    int h = 0;
    unsigned char* pixels = launcher_image_load_rgba(image_path, &w, &h);
    if (pixels == nullptr) return;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
        SDL_SetWindowIcon(p->window, surface);
        SDL_FreeSurface(surface);
    }
    launcher_image_free(pixels);
}

extern "C" void launcher_platform_present(LauncherPlatform* p) {
    if (p != nullptr && p->window != nullptr) SDL_GL_SwapWindow(p->window);
}

extern "C" void launcher_platform_close(LauncherPlatform* p) {
    if (p == nullptr) return;
    if (p->gl_context != nullptr) SDL_GL_DeleteContext(p->gl_context);
    if (p->window != nullptr) SDL_DestroyWindow(p->window);
    p->gl_context = nullptr;
    p->window = nullptr;
    quit_sdl_if_asked();
}
