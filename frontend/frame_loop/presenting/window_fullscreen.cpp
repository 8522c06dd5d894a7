// The window's fullscreen modes and the windowed geometry saved while it is away from windowed mode.
#include "frontend/frame_loop/presenting/window_fullscreen.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "gpu/opengl/render_thread/render_ring.h"
#include "platform/sdl/window_manager.h"

namespace {

// A new window starts from psx_window_fullscreen_reset: windowed, bordered, resizable, cursor shown.
PsxWindowFullscreen s_record{0, 0, 0, 0, 0, 0, 1, 1, 1};

void save_windowed(SDL_Window* window, PsxWindowFullscreen* r) {
    const Uint32 flags = SDL_GetWindowFlags(window);
    r->maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    r->bordered = (flags & SDL_WINDOW_BORDERLESS) == 0;
    r->resizable = (flags & SDL_WINDOW_RESIZABLE) != 0;
    if (r->maximized) {
        SDL_RestoreWindow(window);
        SDL_PumpEvents();  // SDL2's counterpart of syncing the window
    }
    SDL_GetWindowPosition(window, &r->x, &r->y);
    SDL_GetWindowSize(window, &r->width, &r->height);
    r->cursor_visible = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

// The exclusive mode for the window's display: the desktop's size and refresh, or the refresh
// PSX_EXCLUSIVE_REFRESH_HZ asks for when the display has it. False when the display has none.
bool exclusive_mode(int display, SDL_DisplayMode* out) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) return false;
    if (SDL_GetClosestDisplayMode(display, &desktop, out) == nullptr) return false;
    const char* asked = std::getenv("PSX_EXCLUSIVE_REFRESH_HZ");
    if (asked == nullptr || *asked == '\0') return true;
    std::vector<SDL_DisplayMode> modes;
    std::vector<PsxModeChoice> choices;
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        modes.push_back(m);
        choices.push_back({m.w, m.h, double(m.refresh_rate)});
    }
    const int pick = exclusive_refresh_pick({desktop.w, desktop.h, double(desktop.refresh_rate)}, choices.data(),
                                            int(choices.size()), std::atof(asked));
    if (pick >= 0) *out = modes[size_t(pick)];
    return true;
}

// Without a window manager nothing acts on SDL's fullscreen request (SDL still reports the window
// as fullscreen): the window itself becomes a borderless one over the whole display, at the
// display's own mode for the exclusive mode too. False when the display's bounds are unknown.
bool cover_display(SDL_Window* window, PsxWindowFullscreen* r, int mode) {
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return false;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    r->mode = mode;
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

// Takes the window from windowed geometry or a fullscreen mode into `mode`, using the saved windowed
// geometry of `r` on the way back. False when SDL refused a step.
bool enter_mode(SDL_Window* window, PsxWindowFullscreen* r, int mode, const SDL_DisplayMode& exclusive) {
    if (SDL_SetWindowFullscreen(window, 0) != 0) return false;
    if (SDL_SetWindowDisplayMode(window, mode == 2 ? &exclusive : nullptr) != 0) return false;
    SDL_RestoreWindow(window);
    SDL_PumpEvents();
    if (mode != 0 && sdl_window_manager_present(window) == 0) return cover_display(window, r, mode);
    if (mode == 1) {
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
        r->mode = 1;
        SDL_ShowCursor(SDL_DISABLE);
        return true;
    }
    SDL_SetWindowBordered(window, r->bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window, r->resizable ? SDL_TRUE : SDL_FALSE);
    if (r->width > 0 && r->height > 0) SDL_SetWindowSize(window, r->width, r->height);
    SDL_SetWindowPosition(window, r->x, r->y);
    if (mode == 2 && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return false;
    if (mode == 0 && r->maximized) SDL_MaximizeWindow(window);
    r->mode = mode;
    SDL_ShowCursor(mode == 0 && r->cursor_visible ? SDL_ENABLE : SDL_DISABLE);
    return true;
}

// The mode the window is in as SDL reports it; without a window manager, where nothing but this
// file changes the window, the mode `r` records.
int window_mode_now(SDL_Window* window, const PsxWindowFullscreen* r) {
    if (r->mode != 0 && sdl_window_manager_present(window) == 0) return r->mode;
    const Uint32 flags = SDL_GetWindowFlags(window);
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) return 1;
    return (flags & SDL_WINDOW_FULLSCREEN) != 0 ? 2 : 0;
}

}  // namespace

int exclusive_refresh_pick(const PsxModeChoice& desktop, const PsxModeChoice* modes, int count, double asked_hz) {
    if (!(asked_hz >= 30.0 && asked_hz <= 1000.0) || modes == nullptr) return -1;
    int best = -1;
    for (int i = 0; i < count; ++i) {
        if (modes[i].width != desktop.width || modes[i].height != desktop.height) continue;
        if (best < 0 || std::fabs(modes[i].refresh_hz - asked_hz) < std::fabs(modes[best].refresh_hz - asked_hz))
            best = i;
    }
    if (best < 0 || std::fabs(modes[best].refresh_hz - asked_hz) > asked_hz * 0.002) return -1;
    return best;
}

extern "C" {

int psx_window_fullscreen_set(SDL_Window* window, PsxWindowFullscreen* record, int mode) {
    if (window == nullptr || mode < 0 || mode > 2) return -1;
    PsxWindowFullscreen* r = record ? record : &s_record;
    // SDL or the window manager may have taken the window in or out of fullscreen behind the record.
    const int now = window_mode_now(window, r);
    if ((now != 0) != (r->mode != 0)) r->mode = now;
    if (mode == r->mode) return 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    if (mode == 1 && (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)) return -1;
    SDL_DisplayMode exclusive;
    if (mode == 2 && (display < 0 || !exclusive_mode(display, &exclusive))) return -1;
    // The render or present thread may be drawing into the window; the emulation side may hold it already.
    const bool acquired = rt_running() != 0 && rt_held() == 0;
    if (acquired) rt_acquire("fullscreen");
    const int previous = r->mode;
    SDL_DisplayMode previous_exclusive{};
    const bool previous_known = previous != 2 || exclusive_mode(display, &previous_exclusive);
    if (previous == 0) save_windowed(window, r);
    const bool done = enter_mode(window, r, mode, exclusive);
    if (!done) {
        // Back to the mode the window had; whatever SDL leaves, the record says what the window is.
        if (previous_known) enter_mode(window, r, previous, previous_exclusive);
        r->mode = window_mode_now(window, r);
    }
    if (acquired) rt_release();
    return done ? 0 : -1;
}

PsxWindowFullscreen* psx_window_fullscreen_record(void) { return &s_record; }

void psx_window_fullscreen_reset(void) {
    s_record = PsxWindowFullscreen{};
    s_record.bordered = 1;
    s_record.resizable = 1;
    s_record.cursor_visible = 1;
}

}  // extern "C"
