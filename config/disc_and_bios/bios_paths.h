// Remembered paths (bios.cfg, disc.cfg), BIOS path resolution and BIOS image identification.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/bios/bios_registry.h"

// The anchor folder (data folder, else program folder) joined with `name`.
std::filesystem::path sidecar_cfg_path(const char* argv0, const char* name);
// The remembered path, absolute, or empty.
std::filesystem::path read_cached_path(const char* argv0, const char* name);
// Stores `path`, relative to the anchor folder when inside it; false when the file could not be
// written (the old one stays).
bool write_cached_path(const char* argv0, const char* name, const std::filesystem::path& path);
// A BIOS setting (file name, relative or absolute path, model token) turned into a path; empty for
// an empty text. Does not look at the file's contents.
std::filesystem::path resolve_bios_path(const char* text, const char* argv0);
// The file the program itself names by the relative path `relative` (the bundled
// "bios/openbios.bin"): found beside the program or in a folder above it, where it and the folders
// it lies in keep the found-file rule (find_upward_trusted), then likewise under "psxzorv-v4"; never
// in the working folder. Empty when none is found.
std::filesystem::path resolve_program_bios_path(const char* relative, const char* argv0);
// The registered backend whose image has this file's size and CRC-32, or null; crc and size
// receive the file's values when it could be read (either may be null). Files over 8 MiB are not read.
const PsxBiosBackend* bios_backend_for_file(const std::filesystem::path& path, uint32_t* crc, uint64_t* size);
// A retail SCPH-5552 image (by size and CRC-32, or by a registered retail backend) in the usual
// places beside the program and in the folders above it, in canonical form; or an empty path.
std::filesystem::path discover_retail_bios_near(const char* argv0);
// Keeps one copy of an accepted retail image in the shared BIOS folder (written as a ".part" file and
// renamed); nothing when it is built in, unknown, or already kept under any name.
void store_shared_retail_bios(const std::filesystem::path& path);

// The retail models a BIOS module can be built for.
struct KnownBiosImage {
    const char* stem;
    const char* model_id;
    uint32_t crc;
    uint32_t size;
};
extern const KnownBiosImage psx_known_bios_images[4];

// The images this build accepts, for messages.
std::string bios_accepted_images(void);
// PSXZORV_BIOS_DIR, else $XDG_DATA_HOME/psxzorv/bios, else $HOME/.local/share/psxzorv/bios, else empty.
std::filesystem::path shared_bios_folder(void);
// "SCPH5552.BIN".
const std::string& expected_bios_file_name(void);
// The folder where BIOS modules are looked for and built; empty means none can be built.
const std::filesystem::path& bios_module_folder(void);
void set_bios_module_folder(const std::filesystem::path& folder);

namespace PSXZorvV4 {
// `path` itself when it names a file, else a BIOS file of the same model token in its folder or
// the folder's "bios" sub-folder, else `path`.
std::filesystem::path resolve_bios_rom(const std::filesystem::path& path);
// The upper-cased stem after its last "-": SCPH-1001.BIN gives 1001, scph1001.bin SCPH1001.
std::string bios_model_token(const std::filesystem::path& path);
// A ".bin" or ".rom" file whose model token equals `token`.
bool bios_name_matches(const std::filesystem::path& path, const std::string& token);
// `path` when rooted, else its absolute form; empty with `error` set on failure.
std::filesystem::path host_absolute(const std::filesystem::path& path, std::error_code& error);
}  // namespace PSXZorvV4
