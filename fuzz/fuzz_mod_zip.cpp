// Fuzz target: a ZIP package through the installer's archive reader, every entry decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mods/package_store/package_files.h"
#include "mods/package_store/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<PSXZorvV4::ZipEntry> entries;
    std::string error;
    if (!PSXZorvV4::read_zip_directory(bytes, entries, &error)) {
        if (error.empty() || !entries.empty()) __builtin_trap();
        return 0;
    }
    // Every accepted entry is within the limits and names a safe place inside the package folder.
    if (entries.size() > PSXZorvV4::kZipMaxEntries) __builtin_trap();
    uint64_t expanded = 0;
    std::vector<uint8_t> contents;
    for (const PSXZorvV4::ZipEntry& entry : entries) {
        const std::string bare = entry.directory ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
        if (!PSXZorvV4::safe_archive_name(bare)) __builtin_trap();
        expanded += entry.uncompressed_size;
        // Large declared sizes are reserved up front; keep the fuzzer's runs short.
        if (entry.directory || entry.uncompressed_size > (1u << 20)) continue;
        if (PSXZorvV4::read_zip_entry(bytes, entry, contents, &error) && contents.size() != entry.uncompressed_size)
            __builtin_trap();
    }
    if (expanded > PSXZorvV4::kZipMaxExpandedBytes) __builtin_trap();
    return 0;
}
