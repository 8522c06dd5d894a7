// The BIOS of a game run: which image is loaded, and the check that activates its backend.
#include "config/disc_and_bios/bios_for_run.h"

#include <climits>
#include <cstdio>
#include <string>

#include "config/disc_and_bios/bios_paths.h"
#include "config/folders.h"
#include "config/game_title.h"
#include "config/launcher_warning.h"
#include "config/prompt_hint.h"
#include "config/run_flags.h"
#include "runtime/bios/bios_module.h"

namespace fs = std::filesystem;

namespace {

bool s_prefer_builtin = true;
const char kBuiltinBiosPath[] = "bios/openbios.bin";

bool exists_quietly(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

fs::path builtin_bios(const PsxBiosBackend* builtin, const char* argv0) {
    const fs::path path = resolve_program_bios_path(kBuiltinBiosPath, argv0);
    if (exists_quietly(path) && bios_backend_for_file(path, nullptr, nullptr) == builtin &&
        psx_bios_activate(builtin) != 0) {
        return path;
    }
    const char* name = builtin->image->image_id != nullptr ? builtin->image->image_id : "?";
    launcher_warning("Bundled BIOS Missing", std::string("This build ships its own BIOS (") + name +
                                                 "), but the bundled image is missing or does not match.\n\n"
                                                 "Expected next to the executable:\n" +
                                                 kBuiltinBiosPath + "\n\nReinstall or rebuild.");
    return {};
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool same_entry(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// The bundled BIOS in place of the chosen one, with one line saying which BIOS the run uses and
// why the chosen one is not used.
fs::path bundled_instead(const PsxBiosBackend* builtin, const char* argv0, const fs::path& chosen, const char* why) {
    const fs::path path = builtin_bios(builtin, argv0);
    if (!path.empty() && !same_entry(path, chosen)) {
        std::fprintf(stderr, "psxzorv: this run uses the bundled BIOS %s; %s is not used: %s\n", path.string().c_str(),
                     chosen.string().c_str(), why);
    }
    return path;
}

fs::path shared_folder_bios(const char* argv0) {
    const fs::path folder = shared_bios_folder();
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return {};
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        if (!fs::is_regular_file(entry, ec) || entry.extension() == ".part") continue;
        if (fs::file_size(entry, ec) != 524288 || ec) continue;
        const PsxBiosBackend* backend = bios_backend_for_file(entry, nullptr, nullptr);
        if (backend == nullptr || backend->image == nullptr || backend->image->bundled != 0) continue;
        if (!validate_bios_for_launch(entry)) return {};
        if (!write_cached_path(argv0, "bios.cfg", entry)) {
            std::fprintf(stderr, "psxzorv: could not save %s\n", sidecar_cfg_path(argv0, "bios.cfg").c_str());
        }
        return entry;
    }
    return {};
}

void ask_for_bios() {
    const std::string& name = psx_game_title();
    const std::string accepted = bios_accepted_images();
    const std::string title = name + " — PlayStation BIOS needed";
    const std::string text =
        name + " requires a PlayStation BIOS.\n\nStep 1 of 2 — PlayStation BIOS\n\nIn the next window, select your "
               "PlayStation BIOS dump. This build requires the exact image it was compiled from: " +
        accepted + ". Usually named " + expected_bios_file_name() +
        " and exactly 512 KB. Dump from your own console or otherwise legally obtain it.\n\n(This is NOT the game "
        "disc — that is asked for next.)";
    launcher_information(title, text);
    print_path_prompt_hint(name + " — Step 1 of 2: select PlayStation BIOS (" + accepted + ")", "--bios");
}

}  // namespace

void set_prefer_builtin_bios(bool prefer) { s_prefer_builtin = prefer; }
bool prefer_builtin_bios() { return s_prefer_builtin; }

fs::path resolve_bios_for_runtime(const char* bios_text, const char* argv0, bool text_chosen) {
    const PsxBiosBackend* builtin = psx_bios_bundled();
    set_bios_module_folder(exe_dir_from_argv(argv0));
    const bool selectable =
        psx_bios_has_selectable() != 0 || (!bios_module_folder().empty() &&
                                           psx_bios_module_supported(bios_module_folder().c_str()) != 0);
    const bool prefer = builtin != nullptr && s_prefer_builtin;

    if (psx_bios_registry_at(0) == nullptr) {
        launcher_warning("Setup host — finish Generate & rebuild",
                         "This executable is the first-run setup host (no game/BIOS code linked).\n\nUse Generate & "
                         "rebuild in the launcher. After that succeeds, open this same shortcut again — it starts the "
                         "game from build-release/ (where bios/, mods/, and settings live).\n\nOr run "
                         "build-release/<game>.exe directly.");
        return {};
    }
    const bool chosen = text_chosen && bios_text != nullptr && bios_text[0] != 0;
    if (!prefer || selectable) {
        fs::path candidate;
        if (chosen) {
            candidate = resolve_bios_path(bios_text, argv0);
        } else {
            const fs::path cached = read_cached_path(argv0, "bios.cfg");
            if (exists_quietly(cached)) candidate = cached;
        }
        if (exists_quietly(candidate)) {
            if (is_folder(candidate)) {
                if (prefer) return bundled_instead(builtin, argv0, candidate, "it is a folder, not a BIOS image");
                launcher_warning("BIOS Not Usable", candidate.string() + " is a folder, not a BIOS image.\n\nChoose "
                                                                         "the BIOS image file itself.");
                return {};
            }
            if (validate_bios_for_launch(candidate)) return candidate;
            return prefer ? bundled_instead(builtin, argv0, candidate, "this build does not accept that image")
                          : fs::path();
        }
    } else if (chosen) {
        return bundled_instead(builtin, argv0, resolve_bios_path(bios_text, argv0),
                               "this build runs on its bundled BIOS only");
    }
    if (prefer) return builtin_bios(builtin, argv0);
    if (const fs::path shared = shared_folder_bios(argv0); !shared.empty()) return shared;
    ask_for_bios();
    return {};
}

bool validate_bios_for_launch(const fs::path& path) {
    uint32_t crc = 0;
    uint64_t size = 0;
    if (const PsxBiosBackend* backend = bios_backend_for_file(path, &crc, &size)) return psx_bios_activate(backend) != 0;
    const char* model = psx_bios_module_known_id(crc, size);
    const fs::path& folder = bios_module_folder();
    if (!folder.empty() && psx_bios_module_supported(folder.c_str()) != 0 && model != nullptr) {
        if (psx_bios_module_is_cached(path.c_str(), folder.c_str()) == 0) {
            const std::string text = std::string(model) +
                                     " is not part of this build, so it will be compiled from your own image now. "
                                     "This happens once and can take a minute; the game starts when it finishes.";
            launcher_information("Preparing your BIOS", text);
        }
        // Room for the whole reason: it can name a path as deep as the system allows.
        char error[PATH_MAX + 256] = {};
        if (const PsxBiosBackend* built = psx_bios_module_acquire(path.c_str(), folder.c_str(), 1, error, sizeof error)) {
            return psx_bios_activate(built) != 0;
        }
        launcher_warning("BIOS Not Prepared", std::string("Could not build a backend for this BIOS: ") + error +
                                                  "\n\nSee the log beside the executable. Clear the BIOS field to "
                                                  "play on the bundled OpenBIOS.");
        return false;
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "That BIOS (%llu bytes, CRC32 %08X) is not an image this build was compiled from.\n\nThis build "
                  "accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                  static_cast<unsigned long long>(size), crc, bios_accepted_images().c_str());
    launcher_warning("BIOS Mismatch", text);
    return false;
}
