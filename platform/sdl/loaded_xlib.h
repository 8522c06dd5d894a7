// Xlib as SDL loaded it: the process calls Xlib only where SDL shows windows through X11, so its
// functions are looked up in the library already loaded rather than linked.
#pragma once

#include <dlfcn.h>

// The function `name` of the loaded libX11, null when SDL has not loaded it.
inline void* loaded_xlib_symbol(const char* name) {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    return library != nullptr ? dlsym(library, name) : nullptr;
}
