// The data folder, the run-only setting overrides and the memory-card folder of start-up.
#include "frontend/startup/config_steps/user_folders.h"

#include <cstdio>
#include <filesystem>

#include "config/folders.h"
#include "config/launcher_warning.h"
#include "frontend/startup/reports/start_refusal.h"
#include "mods/package_store/package_manager.h"
#include "runtime/path_trust.h"

namespace fs = std::filesystem;

bool setup_data_dir(const char* argv0, const std::string& value) {
    // A relative folder is taken from the working folder, as a shell user expects.
    std::error_code ec;
    fs::path folder(value);
    if (!folder.has_root_directory()) folder = fs::absolute(folder, ec);
    folder = folder.lexically_normal();
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();  // "." and "dir/"
    const bool occupied = fs::exists(folder, ec) && !fs::is_directory(folder, ec);
    if (!occupied) {
        if (const int error = path_make_folders(folder.string()); error != 0) ec = std::error_code(error, std::generic_category());
    }
    if (!occupied && ec) {
        std::fprintf(stderr, "psxzorv: cannot create --data-dir %s: %s\n", folder.c_str(), ec.message().c_str());
        return false;
    }
    if (occupied || !fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "psxzorv: cannot create --data-dir %s: %s\n", folder.c_str(), "not a folder");
        return false;
    }
    psx_set_data_dir(folder);
    // The player's mod choices live in the data folder too.
    PSXZorvV4::ModPackageManager::set_user_state_dir(folder / "mods");
    for (const char* name : {"keybinds.ini", "config.ini", "input.ini"}) seed_user_file_from_exe_dir(argv0, name);
    if (fs::is_regular_file(exe_dir_from_argv(argv0) / "mods" / "state.toml", ec)) {
        path_make_folders((folder / "mods").string());
        seed_user_file_from_exe_dir(argv0, "mods/state.toml");
    }
    std::printf("psxzorv: data directory = %s\n", folder.c_str());
    return true;
}

void apply_run_overrides(StartupState& state) {
    const char* argv0 = state.argv[0];
    state.settings_path = (user_dir_from_argv(argv0) / "settings.toml").string();
    PSXZorvV4::set_user_settings_run_override_path(state.settings_path);
    std::vector<std::string> entries = state.options.set_list;
    if (state.options.fullscreen_choice >= 0) {
        entries.emplace_back(state.options.fullscreen_choice == 1 ? "video.fullscreen=1" : "video.fullscreen=0");
    }
    for (const std::string& entry : entries) {
        std::string error;
        if (PSXZorvV4::add_user_settings_run_override(entry, &error)) {
            std::printf("psxzorv: --set %s (this run only)\n", entry.c_str());
        } else {
            std::fprintf(stderr, "psxzorv: warning: --set %s ignored: %s\n", entry.c_str(), error.c_str());
        }
    }
}

namespace {

// game.toml's card folder; one inside the project moves to the same place in the data folder.
std::string title_memcard_dir(const PSXZorvV4::GameConfig& config) {
    const fs::path folder = fs::path(config.runtime.memcard_dir).lexically_normal();
    if (psx_data_dir().empty() || config.project_root.empty()) return folder.string();
    const fs::path inside = folder.lexically_relative(config.project_root.lexically_normal());
    if (inside.empty() || inside.has_root_path() || *inside.begin() == "..") return folder.string();
    return (psx_data_dir() / inside).lexically_normal().string();
}

}  // namespace

bool settle_memcard_dir(StartupState& state) {
    const char* argv0 = state.argv[0];
    if (state.config && state.config->runtime.memcard_dir_set) state.memcard_dir = title_memcard_dir(*state.config);
    const PSXZorvV4::UserSettings& s = state.settings;
    if (s.has_memcard_dir) state.memcard_dir = anchor_card_path(argv0, s.memcard_dir).string();
    if (s.has_card1) state.card1 = anchor_card_path(argv0, s.card1).string();
    if (s.has_card2) state.card2 = anchor_card_path(argv0, s.card2).string();
    if (state.options.memcard_dir) {
        fs::path folder(*state.options.memcard_dir);
        if (!folder.has_root_directory()) folder = user_dir_from_argv(argv0) / folder;
        folder = folder.lexically_normal();
        state.memcard_dir = folder.string();
        state.card1.clear();
        state.card2.clear();
        const unsigned generation = launcher_warning_generation();
        std::error_code ec;
        if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
            ec = std::make_error_code(std::errc::not_a_directory);
        } else if (const int error = path_make_folders(folder.string()); error != 0) {
            ec = std::error_code(error, std::generic_category());
        }
        if (ec) {
            std::fprintf(stderr, "psxzorv: cannot create --memcard-dir %s: %s\n", folder.c_str(), ec.message().c_str());
            refuse_start("memcard_dir", "Save folder could not be created",
                         "The folder for memory cards could not be created, so the game cannot start.\n\n" +
                             folder.string() + "\n\n" + ec.message(),
                         generation);
            return false;
        }
        std::printf("psxzorv: CLI writable-state directory = %s\n", folder.c_str());
    }
    if (state.memcard_dir.empty()) state.memcard_dir = default_memcard_dir(argv0).string();
    return true;
}
