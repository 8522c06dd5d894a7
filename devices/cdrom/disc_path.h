// Disc path resolution: which file of a dump to mount, and which holds the data track.
#pragma once

#include <string>

namespace PSXZorvV4 {

struct DiscPathResolution {
    std::string input_path;  // the given path, made absolute
    std::string mount_path;  // what the disc-image reader opens
    std::string data_path;   // the file that holds the data track
    bool via_cue = false;
    bool redirected_to_cue = false;  // a data file was given; the cue sheet that owns it is mounted
    bool cue_fallback = false;       // an unusable cue sheet was given; a data file is mounted
    std::string notice;              // for the player; empty when there is nothing to say
};

// Never fails: a path that cannot be resolved comes back in all three paths, and opening it fails later.
DiscPathResolution resolve_disc_path(const std::string& path);

// True for a pipe, socket or character device: opening or reading one can wait for ever, so no
// disc reader opens one.
bool is_special_file(const std::string& path);
// The player's sentence for a special file, or empty for any other path.
std::string special_file_notice(const std::string& path);

// The path's extension (from the last dot of its file name) equals `extension` ignoring ASCII case.
bool path_has_extension_ci(const std::string& path, const std::string& extension);

}  // namespace PSXZorvV4
