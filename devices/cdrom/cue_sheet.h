// Cue sheets: FILE entries with resolved paths, tracks with their indexes and gaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PSXZorvV4 {

struct CueFileRef {
    std::string name;  // as written in the sheet
    std::string path;  // resolved against the sheet's folder
    bool binary = false;
    bool exists = false;  // something that is not a directory is at `path`
};

struct CueTrackRef {
    int32_t number = 0;
    bool audio = false;
    uint64_t file_index = 0;
    int32_t index1 = 0;  // frames within the file
    int32_t index0 = 0;
    bool has_index0 = false;
    int32_t pregap = 0;  // frames not stored in the file
    int32_t postgap = 0;
    int32_t sector_size = 0;  // 2048, 2336, 2352 or 0 when the type names none
};

// The largest cue sheet read: a real one is a few kilobytes.
constexpr uint64_t kCueSheetMaxBytes = uint64_t(1) << 20;

struct CueSheet {
    bool readable = false;
    std::string unreadable_reason;  // why a sheet that is there cannot be read ("it is larger than 1 MiB")
    std::vector<CueFileRef> files;
    std::vector<CueTrackRef> tracks;  // in the order their INDEX 01 lines were read

    // Readable, with at least one file, and every file BINARY and present.
    bool usable() const;
    bool has_non_binary_file() const;
    // The file of the first data track, 0 when there is none.
    uint64_t data_file_index() const;
};

// Reads a cue sheet of at most kCueSheetMaxBytes. Lines it does not understand are skipped; only an
// unreadable file (missing, larger, no regular file) is reported, as `readable` false.
CueSheet parse_cue_sheet(const std::string& path);

// The path a FILE name stands for: backslashes become slashes, a relative name joins `base`, and a
// missing file is looked up again in its folder ignoring the letter case of its last component.
std::string resolve_cue_relative_file(const std::string& base, const std::string& name);

}  // namespace PSXZorvV4
