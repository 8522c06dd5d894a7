// Fuzz target: a delta through the derived-disc builder and the trusted xdelta3 decoder. No delta
// gives a disc (the declared digest matches no output), and none leaves a file in the cache.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/derived_disc_source.h"
#include "fuzz/fuzz_files.h"
#include "mods/runtime/disc/derived_disc.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/sha256.h"

namespace {

namespace fs = std::filesystem;

std::string file_sha256(const std::string& path) {
    uint8_t digest[32];
    char hex[65];
    if (psx_sha256_file(path.c_str(), digest) != 0) return {};
    psx_sha256_hex(digest, hex);
    return std::string(hex, 64);
}

// The source image and the mods root in the scratch folder; false without a decoder to run.
bool prepared(std::string& source) {
    const std::vector<uint8_t> image = fuzz_derived_disc::source_image();
    source = fuzz_files::write("stock.bin", image.data(), image.size());
    PSXZorvV4::runtime_mods().manager.set_root(fuzz_files::path("mods"));
    std::error_code ec;
    return fs::is_regular_file("/usr/bin/xdelta3", ec) || std::getenv("PSXZORV_XDELTA3") != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string source;
    static const bool ready = prepared(source);
    if (!ready) return 0;
    const std::string patch = fuzz_files::write("delta.vcdiff", data, size);
    PSXZorvV4::ModResolution plan;
    plan.ok = true;
    plan.fingerprint = std::string(64, 'f');
    plan.derived_discs = {{"vcdiff", patch, file_sha256(patch), fuzz_derived_disc::kOutputBytes, std::string(64, '0'),
                           "fuzz", ""}};
    std::string effective, error;
    if (PSXZorvV4::build_derived_disc(plan, source, effective, error) || error.empty() || !effective.empty())
        __builtin_trap();
    std::error_code ec;
    const fs::path cache = fuzz_files::path("mods/cache");
    if (fs::exists(cache, ec) && !fs::is_empty(cache, ec)) __builtin_trap();
    return 0;
}
