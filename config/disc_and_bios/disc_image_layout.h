// What the image reader makes of a disc image before a run: why it cannot be opened, or that it
// holds fewer sectors than its data track needs.
#pragma once

#include <string>

struct DiscImageLayout {
    bool opened = false;
    std::string fault;      // why it cannot be opened, naming the file at fault; empty when opened
    std::string shortfall;  // the warning for an image cut short; empty otherwise
};

// Opens the image as the drive will; a data track whose ISO9660 volume states more sectors than
// the image holds before the next track (or its end) is cut short.
DiscImageLayout read_disc_image_layout(const std::string& path);
