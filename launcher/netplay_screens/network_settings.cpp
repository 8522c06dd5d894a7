// The launcher's remembered netplay network choices: the lobby server address, the IP address and
// the port this machine hosts on, kept in "saves/netplay/network settings".
#include "launcher/netplay_screens/network_settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/atomic_write.h"

const char* const kNpNetworkSettingsPath = "saves/netplay/network settings";

namespace {

bool has_control(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return true;
    }
    return false;
}

template <size_t N>
void take(char (&field)[N], const char* value) {
    std::snprintf(field, N, "%s", value);
}

std::string below(const char* folder, const char* path) {
    return folder == nullptr || folder[0] == '\0' ? std::string(path) : std::string(folder) + "/" + path;
}

}  // namespace

int np_network_settings_write(const char* folder, const LauncherNetplayNetwork* model) {
    if (model == nullptr) return -1;
    const char* ip = model->preferred_ip[0] != '\0' ? model->preferred_ip : model->shown_ip;
    const std::string url(model->lobby_url, strnlen(model->lobby_url, sizeof model->lobby_url));
    const std::string address(ip, strnlen(ip, sizeof model->shown_ip));
    const std::string port(model->port, strnlen(model->port, sizeof model->port));
    if (has_control(url.c_str()) || has_control(address.c_str()) || has_control(port.c_str())) return -1;
    mkdir(below(folder, "saves").c_str(), 0755);
    mkdir(below(folder, "saves/netplay").c_str(), 0755);
    const std::string text = "lobby_url=" + url + "\npreferred_ip=" + address + "\npreferred_port=" + port + "\n";
    return psx::atomic_write_file(below(folder, kNpNetworkSettingsPath), text) ? 0 : -1;
}

int np_network_settings_read(const char* folder, LauncherNetplayNetwork* model) {
    if (model == nullptr) return 0;
    std::FILE* file = std::fopen(below(folder, kNpNetworkSettingsPath).c_str(), "rb");
    if (file == nullptr) return 0;
    char line[320];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        line[std::strcspn(line, "\r")] = '\0';
        char* equals = std::strchr(line, '=');
        if (equals == nullptr) continue;
        *equals = '\0';
        const char* key = line;
        const char* value = equals + 1;
        if (value[0] == '\0') continue;
        if (std::strcmp(key, "lobby_url") == 0) {
            take(model->lobby_url, value);
        } else if (std::strcmp(key, "preferred_ip") == 0) {
            take(model->shown_ip, value);
            take(model->preferred_ip, value);
        } else if (std::strcmp(key, "preferred_port") == 0) {
            take(model->port, value);
        }
    }
    std::fclose(file);
    return 1;
}
