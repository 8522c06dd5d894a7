// BIOS resolution for setup: the title's retail image by size and CRC-32, the search of the usual
// places, and the shared per-user BIOS folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PsxKnownBiosImage {
    const char* stem;
    const char* model_id;
    uint32_t crc32;
    uint32_t size;
};

// The entry this title expects (SCPH-5552) of the retail images the program family accepts.
const PsxKnownBiosImage& expected_bios_entry();
inline constexpr const char* kExpectedBiosFileName = "SCPH5552.BIN";

uint32_t host_crc32(const void* data, size_t length);
// A regular file of exactly 512 KiB whose CRC-32 is the expected entry's.
bool retail_bios_file_ok_c(const std::string& path);
std::vector<std::string> psx_known_bios_filenames(const PsxKnownBiosImage& entry);
// PSXZORV_BIOS_DIR, XDG_DATA_HOME/psxzorv/bios or HOME/.local/share/psxzorv/bios.
bool psx_shared_bios_dir(std::string* out);
bool shared_bios_find(std::string* out);
// game.toml says openbios = false (the last such line decides).
bool host_title_requires_retail_bios();
// Settles the BIOS for generate; false (and an empty *out) when nothing is found.
bool resolve_bios_arg(std::string* out);
// Copies the staged retail image into the shared folder when the folder has none yet.
void keep_bios_in_shared_folder();
