// The disc roster that start-up keeps for the run.
#include "config/disc_and_bios/disc_roster_run.h"

#include <algorithm>

#include "config/disc_and_bios/disc_roster.h"
#include "devices/cdrom/disc_identity.h"

namespace {

DiscRosterRun s_roster;

bool booted(int number) {
    return std::find(s_roster.booted.begin(), s_roster.booted.end(), number) != s_roster.booted.end();
}

}  // namespace

const DiscRosterRun& front_end_disc_roster() { return s_roster; }
void set_front_end_disc_roster(const DiscRosterRun& roster) { s_roster = roster; }

bool disc_belongs_to_other_program(const std::string& path) {
    if (s_roster.booted.empty() || s_roster.paths.empty()) return false;
    const int position = PSXZorvV4::disc_roster_index(s_roster.paths, path);
    if (position >= 0) return !booted(position + 1);
    for (size_t i = 0; i < s_roster.serials.size(); ++i) {
        if (s_roster.serials[i].empty() || booted(static_cast<int>(i) + 1)) continue;
        const PSXZorvV4::DiscIdentity identity = PSXZorvV4::identify_disc(path, s_roster.serials[i], 0, false, false);
        if (identity.opened && identity.iso_found && identity.serial_matched) return true;
    }
    return false;
}
