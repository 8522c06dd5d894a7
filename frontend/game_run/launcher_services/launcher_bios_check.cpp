// BIOS check and preparation for the launcher: whether the chosen image (or none) lets the game
// start, one status line for the player, and compiling a known retail image into a module.
#include "frontend/game_run/launcher_services/launcher_bios_check.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/disc_and_bios/bios_paths.h"
#include "config/folders.h"
#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/crc32.h"
#include "state/start_refusal_record.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kBiosSize = 524288;

std::string s_program_path;
bool s_open_bios_fallback = false;
bool s_rebuild_adds_bios = false;

const char* default_file_name() { return expected_bios_file_name().c_str(); }

// The CRC-32 this build expects of the retail image it was made for.
uint32_t expected_crc() {
    for (const KnownBiosImage& known : psx_known_bios_images) {
        if (std::strcmp(known.model_id, "SCPH-5552") == 0) return known.crc;
    }
    return 0;
}

bool any_backend() { return psx_bios_registry_at(0) != nullptr; }

// Hands the status line to the last-run report on every way out.
struct RowNote {
    ZorvLauncherCBiosVerify* out;
    ~RowNote() { psx_start_note_launcher("bios", out->message); }
};

template <typename... Args>
void say(ZorvLauncherCBiosVerify* out, const char* format, Args... args) {
    std::snprintf(out->message, sizeof out->message, format, args...);
}

void check_chosen(const char* bios_path, ZorvLauncherCBiosVerify* out) {
    const char* argv0 = s_program_path.c_str();
    const fs::path program_folder = exe_dir_from_argv(argv0);
    const bool module = psx_bios_module_supported(program_folder.c_str()) != 0;
    if (!s_rebuild_adds_bios && !module && any_backend() && !psx_bios_has_selectable()) {
        say(out, "%s", "This build runs its bundled OpenBIOS only; a retail BIOS cannot be selected. Clear the BIOS field to play.");
        return;
    }
    fs::path file = resolve_bios_path(bios_path, argv0);
    if (file.empty()) file = bios_path;
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        say(out, "%s", "BIOS file not found.");
        return;
    }
    const std::streamoff length = in.tellg();
    if (length != static_cast<std::streamoff>(kBiosSize)) {
        say(out, "BIOS must be exactly %lld bytes (got %lld). Use %s.", static_cast<long long>(kBiosSize),
            static_cast<long long>(length), default_file_name());
        return;
    }
    std::vector<char> image(kBiosSize);
    in.seekg(0);
    if (!in || !in.read(image.data(), static_cast<std::streamsize>(image.size()))) {
        say(out, "%s", "Failed to read BIOS file.");
        return;
    }
    const uint32_t crc = crc32_compute(image.data(), image.size());
    const char* known = psx_bios_module_known_id(crc, kBiosSize);
    out->retail = known != nullptr ? 1 : 0;
    if (crc != expected_crc()) {
        say(out, "CRC32 %08X (this build expects %s, CRC32 %08X).", crc, "SCPH-5552", expected_crc());
    } else {
        say(out, "%s (CRC OK).", default_file_name());
    }
    if (!any_backend()) {
        out->accepted = 1;  // the setup host compiles it at Generate & rebuild
        return;
    }
    if (bios_backend_for_file(file, nullptr, nullptr) != nullptr) {
        out->accepted = 1;
        return;
    }
    if (module && known != nullptr) {
        if (psx_bios_module_is_cached(file.c_str(), program_folder.c_str())) {
            out->accepted = 1;
            say(out, "%s (CRC OK, ready).", known);
        } else {
            out->needs_regen = 1;
            say(out, "%s (CRC OK). Prepare it once for this build (about a minute); then it is ready every launch.",
                known);
        }
    } else if (s_rebuild_adds_bios) {
        out->needs_regen = 1;
        say(out, "%s", "This BIOS is not compiled into the current build. Generate & rebuild to switch (or use OpenBIOS).");
    } else {
        say(out, "%s",
            "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or clear "
            "the field for OpenBIOS.");
    }
}

struct PrepareProgress {
    ZorvLauncherCProgressFn progress;
    void* job;
};

void ae_bios_prepare_progress(void* user, const char* text, float fraction) {
    const auto* forward = static_cast<const PrepareProgress*>(user);
    if (forward == nullptr || forward->progress == nullptr) return;
    forward->progress(forward->job, text, fraction);
}

}  // namespace

extern "C" void ae_bios_check_configure(const char* program_path, int open_bios_fallback, int rebuild_adds_bios) {
    s_program_path = program_path != nullptr ? program_path : "";
    s_open_bios_fallback = open_bios_fallback != 0;
    s_rebuild_adds_bios = rebuild_adds_bios != 0;
}

extern "C" int ae_bios_verify(const char* bios_path, ZorvLauncherCBiosVerify* out) {
    if (out == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    const RowNote note{out};
    try {
        if (bios_path == nullptr || bios_path[0] == '\0') {
            if (s_open_bios_fallback && psx_bios_bundled() != nullptr) {
                out->accepted = 1;
                say(out, "%s", "Using bundled OpenBIOS.");
            } else if (s_open_bios_fallback && !any_backend()) {
                out->accepted = 1;
                say(out,
                    "OpenBIOS will be emitted on Generate & rebuild (optional: pick %s). Play uses build-release/ after "
                    "rebuild.",
                    default_file_name());
            } else {
                say(out, "PlayStation BIOS required (%s).", default_file_name());
            }
        } else {
            check_chosen(bios_path, out);
        }
    } catch (const std::exception& e) {
        out->accepted = 0;
        say(out, "BIOS check failed: %s", e.what());
    } catch (...) {
        out->accepted = 0;
        say(out, "%s", "BIOS check failed.");
    }
    return 1;
}

extern "C" int ae_bios_prepare(const char* bios_path, char* error, size_t error_size, ZorvLauncherCProgressFn progress,
                               void* job) {
    if (error != nullptr && error_size > 0) error[0] = '\0';
    if (bios_path == nullptr || bios_path[0] == '\0') {
        if (error != nullptr && error_size > 0) std::snprintf(error, error_size, "%s", "No BIOS selected.");
        return 0;
    }
    const char* argv0 = s_program_path.c_str();
    fs::path file = resolve_bios_path(bios_path, argv0);
    if (file.empty()) file = bios_path;
    const fs::path program_folder = exe_dir_from_argv(argv0);
    PrepareProgress forward{progress, job};
    // Room for the whole reason: it can name a path as deep as the system allows.
    char reason[PATH_MAX + 256] = {};
    psx_bios_module_set_progress(ae_bios_prepare_progress, &forward);
    const PsxBiosBackend* backend =
        psx_bios_module_acquire(file.c_str(), program_folder.c_str(), 1, reason, sizeof reason);
    psx_bios_module_set_progress(nullptr, nullptr);
    if (backend == nullptr) {
        if (error != nullptr && error_size > 0) std::snprintf(error, error_size, "%s", reason);
        return 0;
    }
    if (progress != nullptr) progress(job, "BIOS ready.", 1.0f);
    return 1;
}

void launcher_offer_bios_prepare(ZorvLauncherCGameInfo* info, bool modules_buildable) {
    if (info == nullptr || !modules_buildable || info->prepare_disc_progress != nullptr) return;
    info->bios_prepare = ae_bios_prepare;
    info->bios_prepare_title = "Prepare this BIOS";
    info->bios_prepare_note =
        "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
        "machine, once (about a minute); no disc or rebuild is needed. Or use OpenBIOS to play now.";
    info->bios_prepare_button = "Prepare BIOS";
    info->bios_prepare_progress_text = "Compiling your BIOS for this build…";
    info->bios_prepare_done_text = "BIOS ready — continue to the launcher.";
}
