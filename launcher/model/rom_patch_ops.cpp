// ROM patch choice operations of the model.
#include "launcher/model/rom_patch_ops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "launcher/setup/content_hashes.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/path_checks.h"
#include "launcher/setup/rom_patches.h"
#include "runtime/path_trust.h"

namespace {

std::string sha1_of(const uint8_t* data, size_t size) {
    uint8_t digest[20];
    zorvui_sha1_compute(data, size, digest);
    char hex[41];
    zorvui_sha1_hex(digest, hex);
    return hex;
}

// The image's extension with its dot; ".rom" when it has none or it is 13 bytes or longer.
std::string extension_of(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && std::strlen(dot) < 13 ? dot : ".rom";
}

int refuse(LauncherModel* m, const char* status) {
    copy_str(m->patch_status, sizeof m->patch_status, status);
    return 0;
}

bool offered(const LauncherModel* m) { return m != nullptr && m->game != nullptr && m->game->rom_patch_offered != 0; }

}  // namespace

extern "C" void launcher_model_set_rom_patch(LauncherModel* m, const char* path) {
    if (!offered(m)) return;
    copy_str(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, path);
    if (m->settings.rom_patch_path[0] != '\0') m->settings.rom_patch_enabled = 1;
    m->prepared_image_path[0] = '\0';
    m->patch_status[0] = '\0';
}

extern "C" void launcher_model_clear_rom_patch(LauncherModel* m) {
    if (m == nullptr) return;
    m->settings.rom_patch_enabled = 0;
    m->settings.rom_patch_path[0] = '\0';
    m->settings.patched_source_path[0] = '\0';
    m->settings.patched_sha1[0] = '\0';
    m->settings.patched_crc32[0] = '\0';
    m->prepared_image_path[0] = '\0';
}

extern "C" void launcher_model_toggle_rom_patch(LauncherModel* m) {
    if (!offered(m)) return;
    if (m->settings.rom_patch_path[0] == '\0') {
        m->settings.rom_patch_enabled = 0;
        copy_str(m->patch_status, sizeof m->patch_status, "Select a patch file first.");
        return;
    }
    m->settings.rom_patch_enabled = m->settings.rom_patch_enabled != 0 ? 0 : 1;
}

extern "C" int launcher_model_prepare_rom_patch(LauncherModel* m) {
    if (m == nullptr) return 0;
    ZorvLauncherCSettings& s = m->settings;
    if (!offered(m) || s.rom_patch_enabled == 0) {
        m->prepared_image_path[0] = '\0';
        copy_str(s.patched_source_path, sizeof s.patched_source_path, m->image_path);
        s.patched_sha1[0] = s.patched_crc32[0] = '\0';
        return 1;
    }
    if (m->image_path[0] == '\0' || m->fingerprint_verdict != 1 || m->sha1_hex[0] == '\0') {
        return refuse(m, "The source ROM must verify before applying a patch.");
    }
    const char* cache_dir = m->game->patch_cache_dir;
    if (s.rom_patch_path[0] == '\0' || cache_dir == nullptr || cache_dir[0] == '\0') {
        return refuse(m, "Patch file or cache directory is unavailable.");
    }
    std::vector<uint8_t> source;
    std::vector<uint8_t> patch;
    if (!launcher_read_file(m->image_path, source) || !launcher_read_file(s.rom_patch_path, patch)) {
        return refuse(m, "Could not read the source ROM or patch file.");
    }
    uint8_t* result = nullptr;
    size_t result_size = 0;
    if (rom_patch_apply(source.data(), source.size(), patch.data(), patch.size(), &result, &result_size) == 0) {
        return refuse(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    }
    const std::vector<uint8_t> patched(result, result + result_size);
    std::free(result);
    const std::string patch_sha1 = sha1_of(patch.data(), patch.size());
    const std::string patched_sha1 = sha1_of(patched.data(), patched.size());
    const char* expected = m->game->patched_sha1;
    if (expected != nullptr && expected[0] != '\0' && strcasecmp(expected, patched_sha1.c_str()) != 0) {
        return refuse(m, "This executable was built for a different patch release.");
    }
    std::snprintf(s.patched_crc32, sizeof s.patched_crc32, "%08x", zorvui_crc32_compute(patched.data(), patched.size()));
    std::string cache = cache_dir;
    if (cache.back() != '/' && cache.back() != '\\') cache += '/';
    cache += std::string(m->sha1_hex) + "-" + patch_sha1 + extension_of(m->image_path);
    if (cache.size() > 511) return refuse(m, "The patched-ROM cache path is too long.");
    const std::string temporary = cache + ".tmp";
    FILE* file = path_create_file(temporary.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(patched.data(), 1, patched.size(), file) == patched.size();
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
        std::remove(temporary.c_str());
        return refuse(m, "Could not write the patched-ROM cache.");
    }
    if (std::rename(temporary.c_str(), cache.c_str()) != 0) {
        std::remove(temporary.c_str());
        return refuse(m, "Could not publish the patched-ROM cache.");
    }
    copy_str(m->prepared_image_path, sizeof m->prepared_image_path, cache.c_str());
    copy_str(s.patched_source_path, sizeof s.patched_source_path, m->image_path);
    copy_str(s.patched_sha1, sizeof s.patched_sha1, patched_sha1.c_str());
    copy_str(m->patch_status, sizeof m->patch_status, "Patch prepared and checksum-verified.");
    return 1;
}
