// BIOS code modules: identification of the player's image, the module cache and acquisition.
#include "runtime/bios/bios_module.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/atomic_write.h"
#include "runtime/bios/bios_module_internal.h"
#include "runtime/bounded_file.h"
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

constexpr uint64_t kMaxImageBytes = 8u << 20;
constexpr uint64_t kMaxManifestBytes = 4096;  // far above any manifest this program writes
constexpr size_t kCachePathLimit = 1400;
constexpr size_t kFolderPathLimit = 1200;

struct ImageIdentity {
    uint32_t crc;
    uint64_t size;
    char sha256[65];  // of the whole image, lower-case hex
};

// An image read whole, with the status of the file its bytes came from.
struct ReadImage {
    std::vector<uint8_t> bytes;
    struct stat file;
    ImageIdentity identity;
};

constexpr const char* kManifestFirstLine = "psxzorv bios module v1";

}  // namespace

// The last note as the getter hands it out, cut to this buffer; the printed note is always whole.
static char s_last_note[512];
static PsxBiosModuleProgressFn s_progress = nullptr;
static void* s_progress_user = nullptr;

void bios_module_note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(s_last_note, sizeof s_last_note, format, args);
    va_end(args);
    // A note names paths as deep as the player's folders: it is printed whole, never cut to the buffer.
    std::string note = s_last_note;
    if (length >= 0 && size_t(length) >= sizeof s_last_note) {
        note.resize(size_t(length) + 1);
        std::vsnprintf(note.data(), note.size(), format, again);
        note.resize(size_t(length));
    }
    va_end(again);
    std::printf("psx_bios_module: %s\n", note.c_str());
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

// The whole file read once, with its CRC-32, SHA-256 and size: everything done with the image after
// uses these bytes. False for an unreadable file, an empty one, one above 8 MiB, or anything but a
// regular file (a FIFO is refused without waiting for a writer).
static bool read_image(const char* path, ReadImage* image) {
    if (path == nullptr) return false;
    FILE* f = bounded_file_open(path, kMaxImageBytes, nullptr);
    if (f == nullptr) return false;
    bool ok = fstat(fileno(f), &image->file) == 0 && image->file.st_size > 0;
    if (ok) {
        // One byte more than the file held when opened tells a file that grew meanwhile.
        image->bytes.resize(size_t(image->file.st_size) + 1);
        ok = std::fread(image->bytes.data(), 1, image->bytes.size(), f) == size_t(image->file.st_size);
        image->bytes.resize(size_t(image->file.st_size));
    }
    std::fclose(f);
    if (!ok) return false;
    ImageIdentity& identity = image->identity;
    identity.crc = crc32_compute(image->bytes.data(), image->bytes.size());
    identity.size = image->bytes.size();
    uint8_t digest[32];
    psx_sha256_compute(image->bytes.data(), image->bytes.size(), digest);
    psx_sha256_hex(digest, identity.sha256);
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

// The file beside the module at `module_path` named as it is with `extension` for ".so": its
// manifest (".manifest") and, during a build, the copy of the image the build reads (".image").
static std::string beside_module(const char* module_path, const char* extension) {
    std::string path = module_path;
    path.resize(path.size() - 3);
    return path + extension;
}

// Writes `bytes` to a new file at `path` that only the user can read or write (any file there before
// is removed first); empty on success, else the reason.
static std::string write_image_copy(const std::string& path, const std::vector<uint8_t>& bytes) {
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return path + ": " + std::strerror(errno);
    int error = 0;
    for (size_t done = 0; done < bytes.size() && error == 0;) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno : EIO;
        } else {
            done += size_t(put);
        }
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return {};
    unlink(path.c_str());
    return path + ": " + std::strerror(error);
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
    const std::string path = beside_module(module_path, ".manifest");
    if (std::string why = path_trust_problem_at(path, path_trust_user(), false); !why.empty()) return why;
    std::string text;
    if (!bounded_file_read_text(path, kMaxManifestBytes, &text, nullptr)) return "cannot read its manifest " + path;
    if (manifest_text(model, identity) != text) return "its manifest " + path + " names another image";
    return {};
}

extern "C" int psx_bios_module_is_cached(const char* bios_path, const char* program_folder) {
    ReadImage image;
    if (!read_image(bios_path, &image)) return 0;
    const ImageIdentity& identity = image.identity;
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

// Why the image read from `path` may not feed a build: code is generated from it, so it is held to
// the rules of a code unit: the product's user's own (or root's) regular file that no other user can
// write, in a folder no other user can write. The file judged is the one the bytes were read from,
// and it must still be the one at `path`, in the folder judged.
static std::string image_trust_problem(const char* path, const struct stat& read_from) {
    const uid_t user = path_trust_user();
    if (std::string why = path_trust_problem_at(path, user, true); !why.empty()) return why;
    if (std::string why = path_trust_problem(path, read_from, user, true); !why.empty()) return why;
    struct stat now;
    if (lstat(path, &now) != 0 || now.st_dev != read_from.st_dev || now.st_ino != read_from.st_ino) {
        return std::string(path) + " was replaced while it was read";
    }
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
    ReadImage image;
    if (!read_image(bios_path, &image)) {
        bios_module_fail(error, error_size, "cannot read the BIOS file");
        return nullptr;
    }
    const ImageIdentity& identity = image.identity;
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
    const std::string manifest = beside_module(module_path, ".manifest");
    if (bios_module_is_regular_file(module_path)) {
        const std::string untrusted = module_trust_problem(module_path, false);
        if (!untrusted.empty()) {
            bios_module_fail(error, error_size, "refusing BIOS module: %s", untrusted.c_str());
            return nullptr;
        }
        // The manifest is read before the module is opened: nothing of a module built from another
        // image runs.
        std::string reason = manifest_problem(module_path, model, identity);
        if (reason.empty()) {
            char load_error[PATH_MAX + 512];
            if (const PsxBiosBackend* cached = psx_bios_module_load(module_path, load_error, sizeof load_error)) {
                return cached;
            }
            reason = load_error;
        }
        bios_module_note("cached module %s rejected: %s (rebuilding)", module_path, reason.c_str());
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
    if (const std::string untrusted = image_trust_problem(bios_path, image.file); !untrusted.empty()) {
        bios_module_fail(error, error_size, "refusing to build from the BIOS image: %s", untrusted.c_str());
        return nullptr;
    }
    create_parent_folders(module_path);
    // Nothing is built where another user could swap the module before it is opened.
    if (const std::string untrusted = module_trust_problem(module_path, true); !untrusted.empty()) {
        bios_module_fail(error, error_size, "refusing BIOS module: %s", untrusted.c_str());
        return nullptr;
    }
    // The build reads the bytes hashed above, from a copy only the user can change: the module filed
    // under this image's digest is built from this image, whatever happens to the player's file.
    const std::string copy = beside_module(module_path, ".image");
    if (std::string why = write_image_copy(copy, image.bytes); !why.empty()) {
        bios_module_fail(error, error_size, "cannot copy the BIOS image for the build: %s", why.c_str());
        return nullptr;
    }
    const bool built = bios_module_build(toolchain, bios_path, copy.c_str(), model, module_path, error, error_size);
    unlink(copy.c_str());
    if (!built) return nullptr;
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
    char reason[PATH_MAX + 512];
    if (const PsxBiosBackend* built = psx_bios_module_load(module_path, reason, sizeof reason)) return built;
    bios_module_fail(error, error_size, "freshly built module rejected: %s", reason);
    return nullptr;
}
