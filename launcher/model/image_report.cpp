// The selected image's headline and report.
#include "launcher/model/image_report.h"

#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/setup/rom_identify.h"
#include "launcher/model/system_profiles.h"

namespace {

const char* media_noun(const LauncherModel* m) {
    const char* noun = m->profile != nullptr ? m->profile->media_noun : nullptr;
    return noun != nullptr && noun[0] != '\0' ? noun : "ROM";
}

// Appends one line when it fits whole.
void append_line(char* buffer, size_t size, size_t& length, const char* line) {
    const size_t n = std::strlen(line);
    if (length + n + 2 > size) return;
    std::memcpy(buffer + length, line, n);
    length += n;
    buffer[length++] = '\n';
    buffer[length] = '\0';
}

}  // namespace

extern "C" const char* launcher_model_rom_path(const LauncherModel* m) { return m != nullptr ? m->image_path : ""; }

extern "C" const char* launcher_model_effective_rom_path(const LauncherModel* m) {
    if (m == nullptr) return "";
    return m->prepared_image_path[0] != '\0' ? m->prepared_image_path : m->image_path;
}

extern "C" int launcher_model_rom_verified(const LauncherModel* m) {
    return m != nullptr && m->image_path[0] != '\0' && m->fingerprint_verdict == 1 ? 1 : 0;
}

extern "C" int launcher_model_rom_has_fingerprint(const LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m != nullptr ? m->game : nullptr;
    if (g == nullptr) return 0;
    if (g->rom_crc32_known != 0 || (g->rom_sha256 != nullptr && g->rom_sha256_count > 0) ||
        (g->rom_sha1 != nullptr && g->rom_sha1_count > 0)) {
        return 1;
    }
    for (int32_t i = 0; g->known_roms != nullptr && i < g->known_rom_count; ++i) {
        if (g->known_roms[i].supported != 0) return 1;
    }
    return 0;
}

extern "C" char* launcher_model_rom_headline(const LauncherModel* m, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    buffer[0] = '\0';
    if (m == nullptr) return buffer;
    static constexpr const char* kFormats[] = {"%s not recognized", "%s verified", "%s not verified",
                                               "Wrong %s", "%s not recognized", "Archive, not a %s",
                                               "%s unreadable"};
    const int32_t verdict = m->fingerprint_verdict;
    const char* format = verdict >= 1 && verdict <= 6 ? kFormats[verdict]
                         : m->image_path[0] != '\0' ? kFormats[0]
                                                    : "No %s loaded";
    std::snprintf(buffer, size, format, media_noun(m));
    return buffer;
}

extern "C" int launcher_model_rom_report(const LauncherModel* m, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    if (m == nullptr) return 0;
    size_t length = 0;
    char headline[64];
    launcher_model_rom_headline(m, headline, sizeof headline);
    char line[1200];
    std::snprintf(line, sizeof line, "%s: %s", m->title, headline);
    append_line(buffer, size, length, line);
    std::snprintf(line, sizeof line, "File: %s", m->image_path[0] != '\0' ? m->image_path : "(none)");
    append_line(buffer, size, length, line);
    if (m->sha256_hex[0] != '\0') {
        const char* digests[][2] = {{"SHA-256", m->sha256_hex}, {"SHA-1", m->sha1_hex}, {"CRC32", m->crc32_hex}};
        for (const auto& digest : digests) {
            std::snprintf(line, sizeof line, "%s: %s", digest[0], digest[1]);
            append_line(buffer, size, length, line);
        }
    }
    if (m->identified_as[0] != '\0') {
        std::snprintf(line, sizeof line, "Identified as: %s", m->identified_as);
        append_line(buffer, size, length, line);
    }
    char requirement[640];
    if (launcher_rom_requirement(m, requirement, sizeof requirement)[0] != '\0') {
        std::snprintf(line, sizeof line, "Required: %s", requirement);
        append_line(buffer, size, length, line);
    }
    if (m->image_note[0] != '\0') append_line(buffer, size, length, m->image_note);
    return static_cast<int>(length);
}
