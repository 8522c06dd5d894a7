// Disc identification: boot serial, region, volume, track layout, CRC and netplay expectations.
#pragma once

#include <cstdint>
#include <string>

namespace PS1 {
class ISOReader;
}

namespace PSXZorvV4 {

struct DiscIdentity {
    bool opened = false;
    bool iso_found = false;
    std::string volume_id;    // trailing spaces and tabs removed
    std::string boot_serial;  // ABCD-12345 or empty
    std::string region;       // "NTSC-U", "PAL", "NTSC-J" or empty
    bool expected_serial_given = false;
    bool serial_matched = false;
    bool crc_computed = false;
    uint32_t crc32 = 0;
    bool expected_crc_given = false;
    bool crc_matched = false;
    bool via_cue = false;
    bool cue_fallback = false;
    bool redirected_to_cue = false;
    bool is_chd = false;
    bool toc_opened = false;
    uint32_t track_count = 0;
    uint32_t sector_count = 0;  // also the lead-out LBA
    std::string toc_fingerprint;
    bool cut_short = false;  // the volume claims more sectors than the image holds
    bool netplay_ok = true;
    std::string netplay_message;
    std::string message;  // empty when all went well
};

struct NetplayDiscExpect {
    bool require_full_cue = false;
    int32_t track_count = 0;  // not checked when 0 or less
    bool check_leadout = false;
    uint32_t leadout_lba = 0;
    std::string toc_fingerprint;  // not checked when empty
};

// Never fails as a call: everything is reported in the result.
DiscIdentity identify_disc(const std::string& path, const std::string& expected_serial, uint32_t expected_crc,
                           bool expected_crc_given, bool compute_crc, const NetplayDiscExpect* expect = nullptr);

// Decides `netplay_ok` and `netplay_message`; the first refusal wins.
void apply_netplay_disc_expect(DiscIdentity& identity, const NetplayDiscExpect& expect);

// Services of the disc-resolution subsystem that identification uses, registered by it: the canonical
// serial key of a text, and the TOC fingerprint of an open reader.
using DiscSerialKeyFn = std::string (*)(const std::string& serial);
using DiscTocFingerprintFn = std::string (*)(PS1::ISOReader& reader);
void identify_disc_set_resolution_services(DiscSerialKeyFn serial_key, DiscTocFingerprintFn toc_fingerprint);

}  // namespace PSXZorvV4
