// Disc choice for a game run: remembered, selected and normalised disc paths.
#include "config/disc_and_bios/disc_choice.h"

#include "config/disc_and_bios/disc_roster.h"
#include "config/folders.h"
#include "devices/cdrom/disc_path.h"

std::filesystem::path resolve_persisted_disc_path(const std::filesystem::path& remembered,
                                                  const std::filesystem::path& base) {
    if (remembered.empty()) return {};
    const std::filesystem::path absolute = PSXZorvV4::host_resolve(base, remembered);
    return PSXZorvV4::resolve_disc_path(absolute.string()).mount_path;
}

std::string resolve_selected_disc(const std::vector<std::string>& roster, int selected, const std::string& current) {
    if (roster.size() < 2 || selected < 1 || size_t(selected) > roster.size()) return current;
    if (PSXZorvV4::disc_roster_index(roster, current) + 1 == selected) return current;
    return roster[size_t(selected) - 1];
}

std::string normalize_disc_path_for_launch(const std::string& path) {
    return PSXZorvV4::resolve_disc_path(path).mount_path;
}
