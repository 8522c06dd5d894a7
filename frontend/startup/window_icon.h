// The program's window icon image: where psxzorv.png is found, and setting it on a window.
#pragma once

#include <string>

struct SDL_Window;

extern "C" {

// The icon's path, found on the first call and kept for the process; "" when none was found.
const char* psx_window_icon_path(const char* argv0);
// Sets the icon found by psx_window_icon_path as the window's icon. Every failure is silent: the
// window keeps its default icon and nothing is printed. A null window does nothing.
void psx_apply_window_icon(SDL_Window* window, const char* argv0);

}  // extern "C"

// The first regular file of base/assets/psxzorv.png, base/psxzorv.png, base/../assets/psxzorv.png
// that keeps the found-file rule (one that does not is passed over with one line), with base the
// AppImage's folder, else argv[0]'s folder, else SDL's base path; "" when none is found.
std::string window_icon_find(const char* argv0);
// Decodes the PNG at `path` and sets it as the window's icon; false (silently) when the file is
// empty, unreadable, not a regular file, larger than 16 MiB or not an image.
bool window_icon_apply_file(SDL_Window* window, const char* path);
