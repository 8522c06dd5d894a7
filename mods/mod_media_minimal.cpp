// The mod runtime's media loader as far as this build needs it: plain files, checked against their
// declared size and SHA-256. Disc and cartridge formats are not read by this build.
#include "mods/mod_services.h"

#include "mods/package_files.h"
#include "runtime/sha256.h"

namespace PSXZorvV4 {

bool load_mod_media(const std::filesystem::path& path, const std::string& format, uint64_t expected_size,
                    const std::string& expected_sha256, std::shared_ptr<const std::vector<uint8_t>>& out,
                    std::string* error) {
    out.reset();
    if (error) error->clear();
    const auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (expected_size == 0 || expected_size > kModFileMaxBytes || !lowercase_sha256_text(expected_sha256))
        return fail("invalid donor size or SHA-256");
    if (format != "file") return fail("unsupported donor media format");
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail("cannot open donor file");
    if (size != expected_size) return fail("donor file size does not match");
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    std::string reason;
    if (!read_file(path, *bytes, &reason)) return fail(reason);
    if (bytes->size() != expected_size) return fail("donor file size does not match");
    uint8_t digest[32];
    psx_sha256_compute(bytes->data(), bytes->size(), digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    if (expected_sha256 != std::string(hex, 64)) return fail("donor SHA-256 does not match");
    out = std::move(bytes);
    return true;
}

}  // namespace PSXZorvV4
