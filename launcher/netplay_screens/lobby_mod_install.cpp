// Installing a mod package fetched from a lobby host: only a package whose bytes match the
// digest the host's plan names is handed to the mod provider, since a package runs its code here.
#include "launcher/netplay_screens/lobby_mod_install.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_records.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "runtime/bounded_file.h"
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

// The largest package the mod store installs.
constexpr uint64_t kFetchedModMaxBytes = uint64_t(256) << 20;

// A sealed in-memory file holding `bytes`: nothing, not even this process, can change it after, so
// the package the provider reads is the one that was hashed. -1 when none could be made.
int sealed_copy(const std::string& bytes) {
    const int fd = ::memfd_create("fetched mod", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += size_t(put);
    }
    if (done != bytes.size() ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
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
    // Read once: the bytes hashed here are the bytes installed, whatever happens to the file after.
    std::string bytes;
    if (archive == nullptr || !bounded_file_read_text(archive, kFetchedModMaxBytes, &bytes, nullptr)) {
        return refuse(error, error_size, "The downloaded mod could not be read.");
    }
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    for (int i = 0; i < 64; ++i) {
        if (hex[i] != std::tolower(static_cast<unsigned char>(expected_sha256[i]))) {
            return refuse(error, error_size,
                          "The downloaded mod does not match the host's plan, so it is not installed.");
        }
    }
    const int copy = sealed_copy(bytes);
    bytes = std::string();
    if (copy < 0) return refuse(error, error_size, "The downloaded mod could not be read.");
    const std::string copy_path = "/proc/self/fd/" + std::to_string(copy);
    const int installed = provider->install(provider->context, copy_path.c_str());
    ::close(copy);
    if (installed == 0) {
        const char* why = provider->error != nullptr ? provider->error(provider->context) : nullptr;
        // The provider names the file it read; the player knows it by the archive's name.
        const std::string text =
            why != nullptr && why[0] != '\0' ? replaced(why, copy_path, archive) : "The mod operation failed.";
        return refuse(error, error_size, text.c_str());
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
        // Room for a provider's reason that names the archive, however deep its folder.
        char error[sizeof archive + 512];
        if (lobby_install_fetched_mod(model, archive, digest, error, sizeof error) != 0) {
            ++installed;
        } else {
            std::fprintf(stderr, "netplay: fetched mod %s not installed: %s\n", archive, error);
            std::snprintf(model->mod_status, sizeof model->mod_status, "%.*s", int(sizeof model->mod_status - 1), error);
        }
    }
    return installed;
}
