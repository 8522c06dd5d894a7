// Cartridge-console features of the launcher model.
#include "launcher/cartridge_features.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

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
