// The setup host's disc check: whether a picked image is a disc the drive can mount, with its serial
// and region as read from it.
#include "setup/disc_check.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "devices/cdrom/disc_identity.h"

namespace {

void copy_text(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

}  // namespace

int setup_disc_check(const char* path, ZorvLauncherCDiscVerify* out) {
    if (path == nullptr || path[0] == '\0' || out == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    const PSXZorvV4::DiscIdentity identity = PSXZorvV4::identify_disc(path, "", 0, false, false);
    copy_text(out->serial, sizeof out->serial, identity.boot_serial);
    copy_text(out->region, sizeof out->region, identity.region);
    out->serial_found = identity.opened && identity.iso_found ? 1 : 0;
    out->track_count = static_cast<int32_t>(identity.track_count);
    const bool mountable = identity.opened && identity.iso_found && identity.toc_opened && !identity.cut_short;
    out->tracks_ok = mountable ? 1 : 0;
    out->verdict = mountable ? 1 : 3;
    if (!mountable) {
        copy_text(out->message, sizeof out->message,
                  identity.message.empty() ? std::string("The disc image cannot be mounted.") : identity.message);
    }
    return 1;
}
