// The program's window icon image: where psxzorv.png is found.
#include "frontend/startup/window_icon.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path parent_of_absolute(const char* text) {
    if (text == nullptr || text[0] == 0) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(text, ec);
    return ec ? fs::path() : absolute.parent_path();
}

}  // namespace

std::string window_icon_find(const char* argv0) {
    const char* appimage = std::getenv("APPIMAGE");
    fs::path base = appimage != nullptr && appimage[0] != 0 ? parent_of_absolute(appimage) : parent_of_absolute(argv0);
    // SDL's base path would come next; this build has no SDL layer, so the working folder is used.
    if (base.empty()) base = ".";
    for (const fs::path& candidate : {base / "assets" / "psxzorv.png", base / "psxzorv.png",
                                      base / ".." / "assets" / "psxzorv.png"}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

extern "C" const char* psx_window_icon_path(const char* argv0) {
    static const std::string path = window_icon_find(argv0);
    return path.c_str();
}
