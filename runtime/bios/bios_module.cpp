// BIOS code modules: identification of the player's image, the module cache and acquisition.
#include "runtime/bios/bios_module.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/atomic_write.h"
#include "runtime/bios/bios_module_internal.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/path_trust.h"
#include "runtime/sha256.h"

namespace {

struct KnownModel {
    uint32_t crc;
    const char* id;
};

const KnownModel kKnownModels[] = {
    {0x37157331u, "SCPH-1001"},
    {0xFF3EEB8Cu, "SCPH-5500"},
    {0x8D8CB7E4u, "SCPH-5501"},
    {0xD786F0B9u, "SCPH-5552"},
};

constexpr long kMaxImageBytes = 8L * 1024 * 1024;
constexpr size_t kCachePathLimit = 1400;
constexpr size_t kFolderPathLimit = 1200;

struct ImageIdentity {
    uint32_t crc;
    uint64_t size;
    char sha256[65];  // of the whole image, lower-case hex
};

constexpr const char* kManifestFirstLine = "psxzorv bios module v1";

}  // namespace

static char s_last_note[512];
static PsxBiosModuleProgressFn s_progress = nullptr;
static void* s_progress_user = nullptr;

void bios_module_note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_last_note, sizeof s_last_note, format, args);
    va_end(args);
    std::printf("psx_bios_module: %s\n", s_last_note);
    std::fflush(stdout);
}

void bios_module_progress(const char* text, float fraction) {
    if (s_progress != nullptr) s_progress(s_progress_user, text, fraction);
}

void bios_module_fail(char* error, size_t error_size, const char* format, ...) {
    if (error == nullptr || error_size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, error_size, format, args);
    va_end(args);
}

bool bios_module_is_regular_file(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

extern "C" void psx_bios_module_set_progress(PsxBiosModuleProgressFn callback, void* user) {
    s_progress = callback;
    s_progress_user = callback != nullptr ? user : nullptr;
}

extern "C" const char* psx_bios_module_last_message(void) { return s_last_note; }

extern "C" void psx_bios_module_reset_for_test(void) {
    psx_bios_module_set_progress(nullptr, nullptr);
    s_last_note[0] = '\0';
}

extern "C" const char* psx_bios_module_known_id(uint32_t crc, uint64_t size) {
    if (size != PSX_BIOS_MODULE_IMAGE_SIZE) return nullptr;
    for (const KnownModel& model : kKnownModels) {
        if (model.crc == crc) return model.id;
    }
    return nullptr;
}

// The whole file's CRC-32, SHA-256 and size; false for an unreadable file, an empty one or one above 8 MiB.
static bool read_identity(const char* path, ImageIdentity* identity) {
    if (path == nullptr) return false;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    bool ok = size > 0 && size <= kMaxImageBytes && std::fseek(f, 0, SEEK_SET) == 0;
    std::vector<uint8_t> bytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) return false;
    identity->crc = crc32_compute(bytes.data(), bytes.size());
    identity->size = bytes.size();
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    psx_sha256_hex(digest, identity->sha256);
    return true;
}

extern "C" int psx_bios_module_cache_path(const char* program_folder, const char* model, uint32_t crc,
                                          const char* sha256, char* buffer, size_t size) {
    if (program_folder == nullptr || program_folder[0] == '\0' || model == nullptr || model[0] == '\0' || crc == 0 ||
        sha256 == nullptr || std::strlen(sha256) != 64 || buffer == nullptr || size == 0) {
        return 0;
    }
    const int n = std::snprintf(buffer, size, "%s/cache/bios/%s/bm%d_%08x_f%d/%s_%08X_%s.so", program_folder,
                                overlay_loader_arch_abi(), int(PSX_BIOS_MODULE_ABI), PSX_BIOS_MODULE_CODEGEN_HASH,
                                int(PSX_BIOS_MODULE_FLAVOR), model, crc, sha256);
    if (n < 0 || size_t(n) >= size || size_t(n) >= kCachePathLimit) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

// The manifest beside the module at `module_path`: its name with ".manifest" for ".so".
static std::string manifest_path(const char* module_path) {
    std::string path = module_path;
    path.resize(path.size() - 3);
    return path + ".manifest";
}

static std::string manifest_text(const char* model, const ImageIdentity& identity) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", identity.crc);
    return std::string(kManifestFirstLine) + "\nmodel " + model + "\ncrc32 " + crc + "\nsha256 " + identity.sha256 +
           "\n";
}

// Why the manifest beside the module does not vouch for it as the module of `identity`; empty
// when it does.
static std::string manifest_problem(const char* module_path, const char* model, const ImageIdentity& identity) {
    const std::string path = manifest_path(module_path);
    if (std::string why = path_trust_problem_at(path, path_trust_user(), false); !why.empty()) return why;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "cannot read its manifest " + path;
    char text[512];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    if (manifest_text(model, identity) != text) return "its manifest " + path + " names another image";
    return {};
}

extern "C" int psx_bios_module_is_cached(const char* bios_path, const char* program_folder) {
    ImageIdentity identity;
    if (!read_identity(bios_path, &identity)) return 0;
    const char* model = psx_bios_module_known_id(identity.crc, identity.size);
    char path[kCachePathLimit];
    if (model == nullptr ||
        !psx_bios_module_cache_path(program_folder, model, identity.crc, identity.sha256, path, sizeof path)) {
        return 0;
    }
    return bios_module_is_regular_file(path) ? 1 : 0;
}

// Every folder on the way to the file; errors show up when the build writes its module.
static void create_parent_folders(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= kFolderPathLimit) return;
    char prefix[kFolderPathLimit];
    for (size_t i = 1; i < length; ++i) {
        if (path[i] != '/' && path[i] != '\\') continue;
        std::memcpy(prefix, path, i);
        prefix[i] = '\0';
        mkdir(prefix, 0755);
    }
}

// Why the module at `path` may not run, or may not be built there: the file (unless
// `folders_only`), or one of the folders between it and the program folder (".../cache/bios/<arch>/
// bm..." and the program folder itself), is not the product's user's own or others can write it.
// Empty when it may run.
static std::string module_trust_problem(const char* path, bool folders_only) {
    const uid_t user = path_trust_user();
    std::string problem = folders_only ? std::string() : path_trust_problem_at(path, user, false);
    std::string folder = path;
    for (int level = 0; level < 5 && problem.empty(); ++level) {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0) break;
        folder.resize(slash);
        problem = path_trust_problem_at(folder, user, true);
    }
    return problem;
}

// Why the image at `path` may not feed a build: code is generated from it, so it is held to the rules
// of a code unit: the product's user's own (or root's) regular file that no other user can write, in
// a folder no other user can write.
static std::string image_trust_problem(const char* path) {
    const uid_t user = path_trust_user();
    if (std::string why = path_trust_problem_at(path, user, true); !why.empty()) return why;
    std::string folder = path;
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash == 0 ? 1 : slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return "cannot examine " + folder + ": " + std::strerror(errno);
    return path_trust_problem(folder, st, user, true);
}

static const PsxBiosBackend* registered_backend_of(const ImageIdentity& identity) {
    for (uint32_t i = 0;; ++i) {
        const PsxBiosBackend* backend = psx_bios_registry_at(i);
        if (backend == nullptr) return nullptr;
        // A record that carries its image's digest must carry this image's.
        const char* sha256 = backend->image->sha256;
        if (backend->image->crc32 == identity.crc && backend->image->size == PSX_BIOS_MODULE_IMAGE_SIZE &&
            (sha256 == nullptr || strcasecmp(sha256, identity.sha256) == 0)) {
            return backend;
        }
    }
}

extern "C" const PsxBiosBackend* psx_bios_module_acquire(const char* bios_path, const char* program_folder,
                                                         int allow_build, char* error, size_t error_size) {
    if (psx_bios_bundled() == nullptr) {
        bios_module_fail(error, error_size, "no bundled backend (setup host)");
        return nullptr;
    }
    ImageIdentity identity;
    if (!read_identity(bios_path, &identity)) {
        bios_module_fail(error, error_size, "cannot read the BIOS file");
        return nullptr;
    }
    const char* model = psx_bios_module_known_id(identity.crc, identity.size);
    if (model == nullptr) {
        bios_module_fail(error, error_size, "no shipped profile matches this image (size/CRC)");
        return nullptr;
    }
    if (const PsxBiosBackend* registered = registered_backend_of(identity)) return registered;

    char module_path[kCachePathLimit];
    if (!psx_bios_module_cache_path(program_folder, model, identity.crc, identity.sha256, module_path,
                                    sizeof module_path)) {
        bios_module_fail(error, error_size, "cache path too long");
        return nullptr;
    }
    const std::string manifest = manifest_path(module_path);
    if (bios_module_is_regular_file(module_path)) {
        const std::string untrusted = module_trust_problem(module_path, false);
        if (!untrusted.empty()) {
            bios_module_fail(error, error_size, "refusing BIOS module: %s", untrusted.c_str());
            return nullptr;
        }
        // The manifest is read before the module is opened: nothing of a module built from another
        // image runs.
        const std::string unvouched = manifest_problem(module_path, model, identity);
        char reason[512];
        if (unvouched.empty()) {
            if (const PsxBiosBackend* cached = psx_bios_module_load(module_path, reason, sizeof reason)) return cached;
        } else {
            std::snprintf(reason, sizeof reason, "%s", unvouched.c_str());
        }
        bios_module_note("cached module %s rejected: %s (rebuilding)", module_path, reason);
        unlink(module_path);
        unlink(manifest.c_str());
    }
    if (!allow_build) {
        bios_module_fail(error, error_size, "not built yet");
        return nullptr;
    }
    BiosModuleToolchain toolchain;
    if (!bios_module_probe_toolchain(program_folder, &toolchain)) {
        bios_module_fail(error, error_size, "no overlay toolchain beside the executable (or no compiler)");
        return nullptr;
    }
    if (const std::string untrusted = image_trust_problem(bios_path); !untrusted.empty()) {
        bios_module_fail(error, error_size, "refusing to build from the BIOS image: %s", untrusted.c_str());
        return nullptr;
    }
    create_parent_folders(module_path);
    // Nothing is built where another user could swap the module before it is opened.
    if (const std::string untrusted = module_trust_problem(module_path, true); !untrusted.empty()) {
        bios_module_fail(error, error_size, "refusing BIOS module: %s", untrusted.c_str());
        return nullptr;
    }
    if (!bios_module_build(toolchain, bios_path, model, module_path, error, error_size)) return nullptr;
    // The compiler's output follows the umask: the module is made the user's alone before it runs.
    chmod(module_path, 0755);
    const std::string untrusted = module_trust_problem(module_path, false);
    if (!untrusted.empty()) {
        bios_module_fail(error, error_size, "refusing BIOS module: %s", untrusted.c_str());
        return nullptr;
    }
    if (std::string why; !psx::atomic_write_file(manifest, manifest_text(model, identity), &why)) {
        bios_module_fail(error, error_size, "cannot write the module's manifest: %s", why.c_str());
        return nullptr;
    }
    chmod(manifest.c_str(), 0644);
    char reason[512];
    if (const PsxBiosBackend* built = psx_bios_module_load(module_path, reason, sizeof reason)) return built;
    bios_module_fail(error, error_size, "freshly built module rejected: %s", reason);
    return nullptr;
}
