// The ".pack" cache files of resident packs: key, folder and name, loading with every check,
// writing under a temporary name, and pruning old files of one format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "mods/runtime/resident_packs/resident_pack_model.h"

namespace PSXZorvV4 {

// Only psx_resident_prepare, which plugins linked into the program call, uses the cache files.

// SHA-256 over the committed plan's fingerprint and the identity of `spec`.
ResidentDigest resident_cache_key(const PSXResidentSpec& spec, const std::string& fingerprint);
// The cache file of `spec` under the cache folder of the environment; throws "no cache directory".
std::filesystem::path resident_cache_path(const PSXResidentSpec& spec, const ResidentDigest& key);

enum class ResidentCacheLoad { loaded, missing, rejected };
// Loads the file into `out` when every check passes, including that each spec file still lies at
// the recorded LBA and size on the effective disc.
ResidentCacheLoad resident_cache_load(const std::filesystem::path& path, const PSXResidentSpec& spec,
                                      const ResidentDigest& key, std::unique_ptr<PSXResidentPack>& out);
// Writes the pack and renames it into place; throws with the reason on failure (the old file stays).
void resident_cache_write(const std::filesystem::path& path, const ResidentDigest& key, const PSXResidentPack& pack);
// Keeps the `keep` newest other cache files of `format` beside `path` (3 when 0); errors are ignored.
void resident_cache_prune(const std::filesystem::path& path, const std::string& format, uint32_t keep);

}  // namespace PSXZorvV4
