// Disc content identity: the TOC fingerprint and the content digest of a disc image.
#include "config/disc_and_bios/disc_content.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "devices/cdrom/disc_path.h"
#include "devices/cdrom/iso_reader.h"
#include "runtime/sha256.h"

namespace PSXZorvV4 {

namespace {

std::string hex(const uint8_t digest[32]) {
    std::string out;
    char pair[3];
    for (int i = 0; i < 32; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        out += pair;
    }
    return out;
}

bool holds_primary_volume_descriptor(PS1::ISOReader& reader) {
    uint8_t sector[2048];
    if (!reader.ReadSector(16, sector)) return false;
    return sector[0] == 1 && std::equal(sector + 1, sector + 6, "CD001") && sector[6] == 1;
}

}  // namespace

std::string disc_toc_fingerprint(PS1::ISOReader& reader) {
    const int64_t count = static_cast<int64_t>(reader.TrackCount());
    const int32_t tracks = count <= 0 ? 1 : static_cast<int32_t>(count);
    std::string text = "psxzorv-toc-v1\ntracks=" + std::to_string(tracks) +
                       "\nleadout=" + std::to_string(reader.GetSectorCount()) + "\n";
    for (int32_t t = 1; t <= tracks; ++t) {
        text += "t=" + std::to_string(t) + ",a=" + (reader.TrackIsAudio(t) ? "1" : "0") +
                ",start=" + std::to_string(reader.TrackStartLBA(t)) + ",pregap=" + std::to_string(reader.TrackPregapLBA(t)) +
                "\n";
    }
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    return hex(digest);
}

bool disc_content_sha256(const std::string& path, std::string& digest, std::string* error) {
    digest.clear();
    if (path.empty()) {
        // Nothing was hashed, so there is no digest to compare with.
        if (error != nullptr) *error = "cannot fingerprint image: no image path";
        return false;
    }
    const DiscPathResolution resolved = resolve_disc_path(path);
    uint8_t out[32];
    if (path_has_extension_ci(resolved.mount_path, ".chd")) {
        PS1::ISOReader reader;
        if (!reader.Open(resolved.mount_path)) {
            if (error != nullptr) *error = "cannot decode image fingerprint: " + resolved.mount_path;
            return false;
        }
        PsxSha256Context context;
        psx_sha256_init(&context);
        uint8_t sector[2352];
        for (uint32_t lba = 0; lba < reader.GetSectorCount(); ++lba) {
            if (!reader.ReadRawSector(lba, sector)) {
                if (error != nullptr) *error = "cannot finish decoding image fingerprint: " + resolved.mount_path;
                return false;
            }
            psx_sha256_update(&context, sector, sizeof sector);
        }
        psx_sha256_final(&context, out);
    } else {
        const int result = psx_sha256_file(resolved.data_path.c_str(), out);
        if (result != 0) {
            if (error != nullptr) {
                *error = (result == 1 ? "cannot fingerprint image: " : "cannot finish fingerprinting image: ") +
                         resolved.data_path;
            }
            return false;
        }
    }
    digest = hex(out);
    return true;
}

bool required_disc_content_matches(const std::string& path, const std::vector<std::string>& digests, std::string* error,
                                   const std::vector<std::string>& fingerprints) {
    auto fail = [&](const std::string& text) {
        if (error != nullptr) *error = text;
        return false;
    };
    if (!fingerprints.empty()) {
        PS1::ISOReader reader;
        if (path.empty() || !reader.Open(resolve_disc_path(path).mount_path) || !holds_primary_volume_descriptor(reader)) {
            return fail("Cannot verify the required original disc layout. Select the original supported disc image.");
        }
        const std::string fingerprint = disc_toc_fingerprint(reader);
        if (std::find(fingerprints.begin(), fingerprints.end(), fingerprint) == fingerprints.end()) {
            return fail("Unsupported disc layout. Use the original disc and track layout; apply changes through Mods.");
        }
    }
    if (!digests.empty()) {
        std::string digest;
        std::string reason;
        if (path.empty() || !disc_content_sha256(path, digest, &reason)) {
            return fail("Cannot verify the required original disc. " +
                        (reason.empty() ? std::string("Select the original supported disc image.") : reason));
        }
        if (std::find(digests.begin(), digests.end(), digest) == digests.end()) {
            return fail("Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc SHA-256: " +
                        digest);
        }
    }
    return true;
}

namespace {

std::vector<std::string> s_required_sha256;
std::vector<std::string> s_required_fps;

}  // namespace

void set_required_disc_lists(std::vector<std::string> sha256, std::vector<std::string> fingerprints) {
    s_required_sha256 = std::move(sha256);
    s_required_fps = std::move(fingerprints);
}

const std::vector<std::string>& required_disc_sha256() { return s_required_sha256; }
const std::vector<std::string>& required_disc_fps() { return s_required_fps; }

bool required_original_disc_matches(const std::string& path, std::string* error) {
    return required_disc_content_matches(path, required_disc_sha256(), error, required_disc_fps());
}

}  // namespace PSXZorvV4
