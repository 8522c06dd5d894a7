// Files of the effective disc (mounted image, appended extents, the plan's byte changes) for
// plugins and resident packs, and file replacement during activation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/cdrom/iso_reader.h"

extern "C" {

// Activation only: the file's new content goes into an appended extent and its directory record is
// patched to point at it; *start gets the extent's first LBA.
int psx_mod_replace_disc_file(const char* path, const void* data, size_t size, uint32_t* start);
// Reads the whole file into `buffer`; with a null buffer (size 0) only reports the size.
int psx_mod_read_disc_file(const char* path, void* buffer, size_t size, size_t* out_size);
// The file's first LBA and byte count on the effective disc.
int psx_mod_disc_file_extent(const char* path, uint32_t* lba, uint32_t* size);

}  // extern "C"

namespace PSXZorvV4 {

constexpr uint32_t kMaxDiscFileBytes = 737280000;

// One thread's open read sessions and the reader they share, for the disc reads of linked-in
// plugins.
struct ModDiscReadSessionState {
    int32_t depth = 0;
    std::string path;
    std::unique_ptr<PS1::ISOReader> reader;
};
ModDiscReadSessionState& mod_disc_read_session_state();

// While one is open in a thread, file reads of that thread reuse one reader per disc path. The
// preparation of resident packs for plugins opens one; tests read the state above through
// mod_disc_read_session_state.
class ModDiscReadSession {
public:
    ModDiscReadSession();
    ~ModDiscReadSession();
    ModDiscReadSession(const ModDiscReadSession&) = delete;
    ModDiscReadSession& operator=(const ModDiscReadSession&) = delete;
};

// Whole sectors of a file (its byte count rounded up to 2,048) in `out`. False with "path: reason"
// in *error; `lba` and `size` keep what the lookup found.
bool mod_runtime_read_disc_file_sectors(const std::string& path, uint32_t max_bytes, std::vector<uint8_t>& out,
                                        uint32_t& lba, uint32_t& size, std::string* error);

}  // namespace PSXZorvV4
