// A settings file that could not be written while a window is open: the reason on standard error
// and on screen, since the player's choice holds for this run only.
#include "frontend/frame_loop/host_menus/settings_unsaved.h"

#include <cstdio>

#include "frontend/frame_loop/host_menus/host_osd.h"

namespace {

constexpr int kNoticeMs = 6000;

}  // namespace

void notice_settings_unsaved(const std::filesystem::path& file, const std::string& reason) {
    std::fprintf(stderr, "psxzorv: could not save %s%s%s; the choice applies to this run only\n", file.c_str(),
                 reason.empty() ? "" : ": ", reason.c_str());
    std::string text = "Settings not saved: " + file.filename().string() + " could not be written";
    if (!reason.empty()) text += ": " + reason;
    host_osd_push(text.c_str(), kNoticeMs);
}
