// Cartridge-console features of the launcher model.
#include "launcher/model/cartridge_features.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bindings/sibling_binds.h"
#include "launcher/model/path_checks.h"
#include "launcher/setup/rom_patches.h"
#include "runtime/path_trust.h"

namespace {

bool offered(const LauncherModel* m, int32_t ZorvLauncherCGameInfo::* field) {
    return m != nullptr && m->game != nullptr && m->game->*field != 0;
}

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

void store_trimmed(char* out, size_t size, const char* text) {
    if (text == nullptr) text = "";
    while (*text == ' ' || *text == '\t') ++text;
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    if (length > size - 1) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// "<folder>/<stem>.msu1<extension>" beside the image.
std::string msu1_path_for(const char* image) {
    const std::string path = image;
    const size_t name = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    const bool has_extension = dot != std::string::npos && (name == std::string::npos || dot > name + 1);
    return has_extension ? path.substr(0, dot) + ".msu1" + path.substr(dot) : path + ".msu1";
}

}  // namespace

extern "C" int launcher_model_virtual_stylus_available(const LauncherModel* m) {
    return offered(m, &ZorvLauncherCGameInfo::virtual_stylus_offered);
}

extern "C" int launcher_model_virtual_stylus_enabled(const LauncherModel* m) {
    return launcher_model_virtual_stylus_available(m) && m->settings.virtual_stylus >= 0;
}

extern "C" void launcher_model_toggle_virtual_stylus(LauncherModel* m) {
    if (launcher_model_virtual_stylus_available(m)) m->settings.virtual_stylus = m->settings.virtual_stylus >= 0 ? -1 : 1;
}

extern "C" void launcher_model_toggle_msu1(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::msu1_offered)) m->settings.msu1_enabled = m->settings.msu1_enabled != 0 ? 0 : 1;
}

extern "C" void launcher_model_set_msu1_dir(LauncherModel* m, const char* dir) {
    if (offered(m, &ZorvLauncherCGameInfo::msu1_offered)) copy_str(m->settings.msu1_dir, sizeof m->settings.msu1_dir, dir);
}

extern "C" void launcher_model_apply_msu1_patch(LauncherModel* m) {
    if (m == nullptr || !m->msu1_offer || m->image_path[0] == '\0') return;
    const char* patch_path = m->game->msu1_patch_path;
    std::vector<uint8_t> image;
    std::vector<uint8_t> patch;
    uint8_t* patched = nullptr;
    size_t patched_size = 0;
    if (!launcher_read_file(m->image_path, image) || !launcher_read_file(patch_path, patch) ||
        ips_apply(image.data(), image.size(), patch.data(), patch.size(), &patched, &patched_size) == 0) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", patch_path);
        return;
    }
    const std::string out = msu1_path_for(m->image_path);
    FILE* file = path_create_file(out.c_str(), "wb");
    if (file == nullptr) {
        std::free(patched);
        std::fprintf(stderr, "launcher: cannot write %s\n", out.c_str());
        return;
    }
    bool whole = std::fwrite(patched, 1, patched_size, file) == patched_size;
    whole = std::fclose(file) == 0 && whole;
    std::free(patched);
    if (!whole) {
        std::fprintf(stderr, "launcher: short write to %s\n", out.c_str());
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", out.c_str());
    m->msu1_offer = false;
    m->msu1_offer_done = true;
    launcher_model_set_rom(m, out.c_str());
}

extern "C" void launcher_model_skip_msu1_patch(LauncherModel* m) {
    if (m == nullptr) return;
    m->msu1_offer = false;
    m->msu1_offer_done = true;
}

extern "C" void launcher_model_set_solar_zip(LauncherModel* m, const char* text) {
    if (offered(m, &ZorvLauncherCGameInfo::solar_offered)) {
        store_trimmed(m->settings.solar_zip, sizeof m->settings.solar_zip, text);
    }
}

extern "C" void launcher_model_set_solar_country(LauncherModel* m, const char* text) {
    if (offered(m, &ZorvLauncherCGameInfo::solar_offered)) {
        store_trimmed(m->settings.solar_country, sizeof m->settings.solar_country, text);
    }
}

extern "C" void launcher_model_set_solar_source(LauncherModel* m, int n) {
    if (offered(m, &ZorvLauncherCGameInfo::solar_offered)) m->settings.solar_source = n != 0 ? 1 : 0;
}

extern "C" void launcher_model_set_solar_manual_step(LauncherModel* m, int n) {
    if (offered(m, &ZorvLauncherCGameInfo::solar_offered)) m->settings.solar_manual_step = clamp(n, 0, 8);
}

extern "C" void launcher_model_set_solar_full_sun(LauncherModel* m, int n) {
    if (offered(m, &ZorvLauncherCGameInfo::solar_offered)) m->settings.solar_full_sun = clamp(n, 300, 1200);
}

extern "C" void launcher_model_toggle_hdpack(LauncherModel* m) {
    if (offered(m, &ZorvLauncherCGameInfo::hdpack_offered)) m->settings.hdpack = m->settings.hdpack != 0 ? 0 : 1;
}

extern "C" void launcher_model_set_hdpack_dir(LauncherModel* m, const char* dir) {
    if (offered(m, &ZorvLauncherCGameInfo::hdpack_offered)) {
        copy_str(m->settings.hdpack_dir, sizeof m->settings.hdpack_dir, dir);
    }
}

extern "C" long long launcher_native_save_size(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return -1;
    struct stat info {};
    const bool sized = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    std::fclose(file);
    return sized ? static_cast<long long>(info.st_size) : -1;
}

extern "C" const char* launcher_model_native_save_path(const LauncherModel* m) {
    if (m == nullptr || m->game == nullptr) return "";
    const char* path = m->game->battery_save_path_for != nullptr
                           ? m->game->battery_save_path_for(m->game->battery_save_user, m->image_path)
                           : m->game->battery_save_path;
    return path != nullptr ? path : "";
}

namespace {

// With `settings_bindings` the choice lives in the settings record as 1 on, -1 off.
void toggle_zapper(LauncherModel* m, bool& flag, int32_t& field) {
    if (!offered(m, &ZorvLauncherCGameInfo::zapper_offered)) return;
    flag = !flag;
    // The product's own host shortcuts or settings record keep the flags; otherwise the nes keybinds.ini.
    if (m->game->settings_bindings != 0 || m->game->assist_shortcuts != 0) {
        field = flag ? 1 : -1;
    } else {
        launcher_binds_set_zapper(m->zapper_mouse ? 1 : 0, m->zapper_crosshair ? 1 : 0);
    }
}

}  // namespace

extern "C" void launcher_model_toggle_zapper_mouse(LauncherModel* m) {
    if (m != nullptr) toggle_zapper(m, m->zapper_mouse, m->settings.zapper_mouse);
}

extern "C" void launcher_model_toggle_zapper_crosshair(LauncherModel* m) {
    if (m != nullptr) toggle_zapper(m, m->zapper_crosshair, m->settings.zapper_crosshair);
}
