// Disc serial keys and TOC fingerprints; only the parts disc identification uses.
#include "config/disc_keys.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/iso_reader.h"

std::string disc_roster_serial_key(const std::string& serial) {
    std::string kept;
    for (char c : serial) {
        if (std::isalnum(static_cast<unsigned char>(c))) kept.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    size_t letters = 0;
    while (letters < kept.size() && std::isalpha(static_cast<unsigned char>(kept[letters]))) ++letters;
    size_t digits = 0;
    while (letters + digits < kept.size() && std::isdigit(static_cast<unsigned char>(kept[letters + digits]))) ++digits;
    if ((letters == 4 || letters == 5) && digits >= 5) {
        return kept.substr(0, 4) + "-" + kept.substr(letters, 5);
    }
    std::string upper = serial;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string disc_toc_fingerprint(PS1::ISOReader& reader) {
    uint32_t tracks = std::max<uint32_t>(1, reader.TrackCount());
    std::string text = "psxzorv-toc-v1\n";
    text += "tracks=" + std::to_string(tracks) + "\n";
    text += "leadout=" + std::to_string(reader.GetSectorCount()) + "\n";
    for (uint32_t t = 1; t <= tracks; ++t) {
        int32_t n = int32_t(t);
        text += "t=" + std::to_string(t) + ",a=" + (reader.TrackIsAudio(n) ? "1" : "0") +
                ",start=" + std::to_string(reader.TrackStartLBA(n)) + ",pregap=" + std::to_string(reader.TrackPregapLBA(n)) +
                "\n";
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string hex;
    char pair[3];
    for (unsigned char b : digest) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

void disc_keys_install_identify_services() {
    PSXZorvV4::identify_disc_set_resolution_services(disc_roster_serial_key, disc_toc_fingerprint);
}
