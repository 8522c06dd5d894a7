// A window lost to another program: an X window destroyed from outside, or the X connection cut.
// SDL loads Xlib itself, so its handler setters are looked up in the library already loaded.
#include "platform/sdl/window_loss.h"

#include <dlfcn.h>

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>

namespace {

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);

std::atomic<int> s_lost{0};
XErrorHandler s_previous = nullptr;
void (*s_connection_lost)(void) = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        s_lost.store(1);
        return 0;
    }
    return s_previous != nullptr ? s_previous(display, error) : 0;
}

int on_x_io_error(Display*) {
    static std::atomic<bool> entered{false};
    // Leaving may reach Xlib again on the dead connection; that second error ends the process.
    if (!entered.exchange(true) && s_connection_lost != nullptr) s_connection_lost();
    std::_Exit(0);
}

void* xlib_symbol(const char* name) {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    return library != nullptr ? dlsym(library, name) : nullptr;
}

}  // namespace

extern "C" void sdl_watch_window_loss(SDL_Window* window, void (*connection_lost)(void)) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    const auto set_error = reinterpret_cast<SetErrorHandler>(xlib_symbol("XSetErrorHandler"));
    const auto set_io_error = reinterpret_cast<SetIOErrorHandler>(xlib_symbol("XSetIOErrorHandler"));
    if (set_error == nullptr || set_io_error == nullptr) return;
    s_connection_lost = connection_lost;
    const XErrorHandler previous = set_error(on_x_error);
    if (previous != on_x_error) s_previous = previous;
    set_io_error(on_x_io_error);
}

extern "C" int sdl_window_lost(void) { return s_lost.load(); }

extern "C" void sdl_window_loss_reset(void) { s_lost.store(0); }
