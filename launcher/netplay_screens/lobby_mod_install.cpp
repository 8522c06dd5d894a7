// Installing a mod package fetched from a lobby host: only a package whose bytes match the
// digest the host's plan names is handed to the mod provider, since a package runs its code here.
#include "launcher/netplay_screens/lobby_mod_install.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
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
