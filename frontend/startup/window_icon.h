// The program's window icon image: where psxzorv.png is found.
#pragma once

#include <string>

extern "C" {

// The icon's path, found on the first call and kept for the process; "" when none was found.
const char* psx_window_icon_path(const char* argv0);

}  // extern "C"

// The first regular file of base/assets/psxzorv.png, base/psxzorv.png, base/../assets/psxzorv.png,
// with base the AppImage's folder, else argv[0]'s folder, else "."; "" when none exists.
std::string window_icon_find(const char* argv0);
