// Cartridge image identification.
#include "launcher/setup/rom_identify.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "launcher/setup/content_hashes.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"

namespace {

bool filled(const char* text) { return text != nullptr && text[0] != '\0'; }

bool same_digest(const char* a, const char* b) { return filled(a) && b != nullptr && strcasecmp(a, b) == 0; }

void hex_of(const uint8_t* digest, size_t length, char* out) {
    for (size_t i = 0; i < length; ++i) std::snprintf(out + i * 2, 3, "%02x", digest[i]);
}

bool known_row_matches(const LauncherModel* m, const ZorvLauncherCKnownRom& row) {
    const char* texts[] = {row.sha256, row.sha1, row.crc32};
    const char* mine[] = {m->sha256_hex, m->sha1_hex, m->crc32_hex};
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        if (!filled(texts[i])) continue;
        if (!same_digest(texts[i], mine[i])) return false;
        any = true;
    }
    return any;
}

int known_row(const LauncherModel* m, const ZorvLauncherCGameInfo* g) {
    int found = -1;
    for (int32_t i = 0; g->known_roms != nullptr && i < g->known_rom_count; ++i) {
        if (!known_row_matches(m, g->known_roms[i])) continue;
        if (found < 0 || (g->known_roms[found].supported == 0 && g->known_roms[i].supported != 0)) found = i;
    }
    return found;
}

const char* archive_kind(const uint8_t* d, size_t n) {
    if (n >= 2 && d[0] == 0x1F && d[1] == 0x8B) return "gzip";
    if (n >= 4 && d[0] == 'P' && d[1] == 'K' &&
        ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8))) {
        return "ZIP";
    }
    static const uint8_t k7z[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    if (n >= sizeof k7z && std::memcmp(d, k7z, sizeof k7z) == 0) return "7-Zip";
    if (n >= 6 && std::memcmp(d, "Rar!\x1A\x07", 6) == 0) return "RAR";
    return nullptr;
}

const char* noun(const LauncherModel* m) {
    const char* text = m->profile != nullptr ? m->profile->media_noun : nullptr;
    return filled(text) ? text : "ROM";
}

void append(char* buffer, size_t size, const char* text) {
    const size_t used = std::strlen(buffer);
    if (used + 1 < size) std::snprintf(buffer + used, size - used, "%s", text);
}

}  // namespace

char* launcher_rom_requirement(const LauncherModel* m, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    buffer[0] = '\0';
    const ZorvLauncherCGameInfo* g = m != nullptr ? m->game : nullptr;
    if (g == nullptr) return buffer;
    char part[256];
    for (int32_t i = 0; g->known_roms != nullptr && i < g->known_rom_count; ++i) {
        const ZorvLauncherCKnownRom& row = g->known_roms[i];
        if (row.supported == 0) continue;
        const char* name = filled(row.name) ? row.name : "the supported ROM";
        if (filled(row.sha256)) {
            std::snprintf(part, sizeof part, "%s (SHA-256 %s)", name, row.sha256);
        } else if (filled(row.sha1)) {
            std::snprintf(part, sizeof part, "%s (SHA-1 %s)", name, row.sha1);
        } else if (filled(row.crc32)) {
            std::snprintf(part, sizeof part, "%s (CRC32 %s)", name, row.crc32);
        } else {
            std::snprintf(part, sizeof part, "%s", name);
        }
        if (buffer[0] != '\0') append(buffer, size, " or ");
        append(buffer, size, part);
    }
    if (buffer[0] != '\0') return buffer;
    if (g->rom_sha256 != nullptr && g->rom_sha256_count > 0) {
        char hex[65];
        hex_of(g->rom_sha256, 32, hex);
        std::snprintf(buffer, size, "the ROM it was built from (SHA-256 %s)", hex);
    } else if (g->rom_sha1 != nullptr && g->rom_sha1_count > 0) {
        std::snprintf(buffer, size, "the ROM it was built from (SHA-1 %s)", filled(g->rom_sha1[0]) ? g->rom_sha1[0] : "");
    } else if (g->rom_crc32_known != 0) {
        std::snprintf(buffer, size, "the ROM it was built from (CRC32 %08X)", g->rom_crc32);
    }
    return buffer;
}

void launcher_rom_identify(LauncherModel* m, const uint8_t* data, size_t size) {
    static const ZorvLauncherCGameInfo kNothingDeclared{};
    const ZorvLauncherCGameInfo* g = m->game != nullptr ? m->game : &kNothingDeclared;
    size_t skip = 0;
    if (size % 1024 == 512) {
        skip = 512;
    } else if (size > 16 && std::memcmp(data, "NES\x1A", 4) == 0) {
        skip = 16;
    }
    const uint8_t* body = data + skip;
    const size_t length = size - skip;
    uint8_t sha256[32];
    uint8_t sha1[20];
    zorvui_sha256_compute(body, length, sha256);
    zorvui_sha1_compute(body, length, sha1);
    hex_of(sha256, sizeof sha256, m->sha256_hex);
    zorvui_sha1_hex(sha1, m->sha1_hex);
    const uint32_t crc = zorvui_crc32_compute(body, length);
    std::snprintf(m->crc32_hex, sizeof m->crc32_hex, "%08X", crc);

    const bool crc_known = g->rom_crc32_known != 0;
    const bool sha256_listed = g->rom_sha256 != nullptr && g->rom_sha256_count > 0;
    const bool sha1_listed = g->rom_sha1 != nullptr && g->rom_sha1_count > 0;
    m->crc_match = crc_known && crc == g->rom_crc32;
    for (int64_t i = 0; sha256_listed && i < g->rom_sha256_count; ++i) {
        m->sha256_match = m->sha256_match || std::memcmp(g->rom_sha256 + i * 32, sha256, 32) == 0;
    }
    for (int64_t i = 0; sha1_listed && i < g->rom_sha1_count; ++i) {
        m->sha1_match = m->sha1_match || same_digest(g->rom_sha1[i], m->sha1_hex);
    }
    const bool declared = crc_known || sha256_listed || sha1_listed;
    bool verified = false;
    if (crc_known) {
        verified = m->crc_match && (!sha256_listed || m->sha256_match) && (!sha1_listed || m->sha1_match);
    } else if (sha256_listed) {
        verified = m->sha256_match && (!sha1_listed || m->sha1_match);
    } else if (sha1_listed) {
        verified = m->sha1_match;
    }
    const int row = known_row(m, g);
    if (row >= 0) copy_str(m->identified_as, sizeof m->identified_as, g->known_roms[row].name);

    bool any_supported = false;
    for (int32_t i = 0; g->known_roms != nullptr && i < g->known_rom_count; ++i) {
        any_supported = any_supported || g->known_roms[i].supported != 0;
    }
    const char* kind = row < 0 ? archive_kind(data, size) : nullptr;
    const char* title = filled(g->title) ? g->title : "This game";
    char requirement[640];
    launcher_rom_requirement(m, requirement, sizeof requirement);
    if (declared && verified) {
        m->fingerprint_verdict = 1;
    } else if (kind != nullptr) {
        m->fingerprint_verdict = 5;
        std::snprintf(m->image_note, sizeof m->image_note,
                      "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.", kind,
                      noun(m), noun(m));
    } else if (row >= 0 && g->known_roms[row].supported != 0) {
        m->fingerprint_verdict = 1;
    } else if (!declared && !any_supported) {
        m->fingerprint_verdict = 2;
    } else {
        char named[256] = {};
        if (row < 0) {
            m->fingerprint_verdict = 4;
            if (g->name_unknown_dump != nullptr &&
                g->name_unknown_dump(g->name_unknown_dump_user, body, length, named, sizeof named) != 0 &&
                named[0] != '\0') {
                std::snprintf(m->image_note, sizeof m->image_note, "This file matches no known dump. %s %s needs %s.",
                              named, title, requirement);
            } else {
                std::snprintf(m->image_note, sizeof m->image_note,
                              "This file matches no known dump: it may be another revision or region, a hack, a "
                              "translation or a bad dump. %s needs %s.",
                              title, requirement);
            }
        } else {
            const ZorvLauncherCKnownRom& known = g->known_roms[row];
            m->fingerprint_verdict = 3;
            std::snprintf(m->image_note, sizeof m->image_note, "This is %s. %s needs %s.",
                          filled(known.name) ? known.name : "a different ROM", title, requirement);
            if (filled(known.note)) {
                append(m->image_note, sizeof m->image_note, " ");
                append(m->image_note, sizeof m->image_note, known.note);
            }
        }
        if (filled(g->wrong_rom_note)) {
            append(m->image_note, sizeof m->image_note, " ");
            append(m->image_note, sizeof m->image_note, g->wrong_rom_note);
        }
    }
}
