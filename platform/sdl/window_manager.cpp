// Whether a window manager looks after a window: the EWMH supporting-WM check on X11. SDL loads
// Xlib itself, so the calls are looked up in the library already loaded.
#include "platform/sdl/window_manager.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/sdl/loaded_xlib.h"

namespace {

using InternAtom = Atom (*)(Display*, const char*, Bool);
using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                  unsigned long*, unsigned char**);
using Free = int (*)(void*);

// The window that `window`'s _NET_SUPPORTING_WM_CHECK property names, 0 when it names none.
Window supporting_window(Display* display, Window window, Atom check, GetWindowProperty get, Free release) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (get(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
        named = *reinterpret_cast<Window*>(data);
    }
    if (data != nullptr) release(data);
    return named;
}

}  // namespace

extern "C" int sdl_window_manager_present(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 1;
    const auto intern = reinterpret_cast<InternAtom>(loaded_xlib_symbol("XInternAtom"));
    const auto get = reinterpret_cast<GetWindowProperty>(loaded_xlib_symbol("XGetWindowProperty"));
    const auto release = reinterpret_cast<Free>(loaded_xlib_symbol("XFree"));
    if (intern == nullptr || get == nullptr || release == nullptr) return 1;
    Display* display = info.info.x11.display;
    const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return 0;  // no client ever named the atom: no EWMH window manager
    // A running manager names a window of its own on the root window. The named window is not
    // asked in turn: asking a window that is gone raises an X error, which means a lost window here.
    return supporting_window(display, DefaultRootWindow(display), check, get, release) != 0 ? 1 : 0;
}
