// Installing a mod package fetched from a lobby host: only a package whose bytes match the
// digest the host's plan names is handed to the mod provider, since a package runs its code here.
#include "launcher/netplay_screens/lobby_mod_install.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_records.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "runtime/sha256.h"

namespace {

int refuse(char* error, size_t size, const char* text) {
    if (error != nullptr && size > 0) std::snprintf(error, size, "%s", text);
    return 0;
}

bool hex64(const char* text) {
    if (text == nullptr || std::strlen(text) != 64) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

}  // namespace

int lobby_install_fetched_mod(const LauncherModel* model, const char* archive, const char* expected_sha256,
                              char* error, size_t error_size) {
    const ZorvLauncherCModProvider* provider =
        model != nullptr && model->game != nullptr ? model->game->mod_provider : nullptr;
    if (provider == nullptr || provider->install == nullptr) return refuse(error, error_size, "No mod provider can install packages.");
    if (!hex64(expected_sha256)) {
        return refuse(error, error_size, "The host's plan names no digest for this mod, so it is not installed.");
    }
    uint8_t digest[32];
    if (archive == nullptr || psx_sha256_file(archive, digest) != 0) {
        return refuse(error, error_size, "The downloaded mod could not be read.");
    }
    char hex[65];
    psx_sha256_hex(digest, hex);
    for (int i = 0; i < 64; ++i) {
        if (hex[i] != std::tolower(static_cast<unsigned char>(expected_sha256[i]))) {
            return refuse(error, error_size,
                          "The downloaded mod does not match the host's plan, so it is not installed.");
        }
    }
    if (provider->install(provider->context, archive) == 0) {
        const char* why = provider->error != nullptr ? provider->error(provider->context) : nullptr;
        return refuse(error, error_size, why != nullptr && why[0] != '\0' ? why : "The mod operation failed.");
    }
    if (error != nullptr && error_size > 0) error[0] = '\0';
    return 1;
}

int lobby_install_fetched_mods(LauncherModel* model, const ZorvLauncherCNetplayCallbacks* table) {
    if (model == nullptr || table == nullptr) return 0;
    const auto take = netplay_table::slot<int (*)(void*, char*, int, char*, int)>(table, NP_SLOT_FETCHED_MOD_TAKE);
    if (take == nullptr) return 0;
    int installed = 0;
    // A table that keeps answering cannot hold the frame: a few packages a frame at most.
    for (int i = 0; i < 8; ++i) {
        char archive[1024] = {};
        char digest[65] = {};
        if (take(netplay_table::user(table), archive, sizeof archive, digest, sizeof digest) == 0) break;
        archive[sizeof archive - 1] = digest[sizeof digest - 1] = '\0';
        char error[256];
        if (lobby_install_fetched_mod(model, archive, digest, error, sizeof error) != 0) {
            ++installed;
        } else {
            std::fprintf(stderr, "netplay: fetched mod %s not installed: %s\n", archive, error);
            std::snprintf(model->mod_status, sizeof model->mod_status, "%s", error);
        }
    }
    return installed;
}
