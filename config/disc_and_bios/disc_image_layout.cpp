// The disc image as the drive's reader sees it: opened, or why not, and cut short or whole.
#include "config/disc_and_bios/disc_image_layout.h"

#include <filesystem>

#include "devices/cdrom/iso_reader.h"

DiscImageLayout read_disc_image_layout(const std::string& path) {
    DiscImageLayout layout;
    PS1::ISOReader reader;
    if (!reader.Open(path)) {
        layout.fault = reader.OpenError();
        return layout;
    }
    layout.opened = true;
    const uint32_t needed = reader.GetVolumeSectorCount();
    // The volume counts from the data track's first sector, where the descriptor was read.
    const uint32_t held = reader.TrackCount() >= 2 ? reader.TrackPregapLBA(2) : reader.GetSectorCount();
    if (needed > held) {
        const std::string file = std::filesystem::path(reader.GetBinPath()).filename().string();
        layout.shortfall = "The disc image is shorter than its track list says: " + file + " holds " +
                           std::to_string(held) + " of the " + std::to_string(needed) +
                           " sectors of its data track. The game may stop where the image ends.";
    }
    return layout;
}
