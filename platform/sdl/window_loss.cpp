// A window lost to another program: an X window destroyed from outside, or the X connection cut.
// SDL loads Xlib itself, so its handler setters are looked up in the library already loaded.
#include "platform/sdl/window_loss.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>

#include "platform/sdl/loaded_xlib.h"

namespace {

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);

// GLX's error numbers, counted from the extension's first error.
enum { GLX_BAD_DRAWABLE = 2, GLX_BAD_CURRENT_DRAWABLE = 11, GLX_BAD_WINDOW = 12 };

std::atomic<int> s_lost{0};
XErrorHandler s_previous = nullptr;
void (*s_connection_lost)(void) = nullptr;
XID s_window = 0;
int s_glx_opcode = -1;  // -1: the display has no GLX
int s_glx_first_error = 0;

bool glx_drawable_gone(const XErrorEvent* error) {
    if (s_glx_opcode < 0 || error->request_code != s_glx_opcode) return false;
    const int code = error->error_code - s_glx_first_error;
    return code == GLX_BAD_DRAWABLE || code == GLX_BAD_CURRENT_DRAWABLE || code == GLX_BAD_WINDOW;
}

// A window or drawable that no longer exists (a core BadWindow or BadDrawable, which may name a
// window SDL made beside the watched one, or GLX's on a swap) or any error about the watched window
// means the window is gone; the default handler would end the process.
int on_x_error(Display* display, XErrorEvent* error) {
    const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable || glx_drawable_gone(error);
    if (gone || (s_window != 0 && error->resourceid == s_window)) {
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

}  // namespace

extern "C" void sdl_watch_window_loss(SDL_Window* window, void (*connection_lost)(void)) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    const auto set_error = reinterpret_cast<SetErrorHandler>(loaded_xlib_symbol("XSetErrorHandler"));
    const auto set_io_error = reinterpret_cast<SetIOErrorHandler>(loaded_xlib_symbol("XSetIOErrorHandler"));
    if (set_error == nullptr || set_io_error == nullptr) return;
    s_connection_lost = connection_lost;
    s_window = info.info.x11.window;
    int glx_event = 0;
    const auto query = reinterpret_cast<QueryExtension>(loaded_xlib_symbol("XQueryExtension"));
    if (query == nullptr || !query(info.info.x11.display, "GLX", &s_glx_opcode, &glx_event, &s_glx_first_error)) {
        s_glx_opcode = -1;
    }
    const XErrorHandler previous = set_error(on_x_error);
    if (previous != on_x_error) s_previous = previous;
    set_io_error(on_x_io_error);
}

extern "C" int sdl_window_lost(void) { return s_lost.load(); }
