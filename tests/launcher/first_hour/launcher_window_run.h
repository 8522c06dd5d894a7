// Runs of the product's launcher window under a test's own X server: the install folder with the
// open BIOS, the demo's arguments, the run with a ZUZ_SCRIPT of clicks and screenshots, and what
// tesseract reads in a screenshot.
#pragma once

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace launcher_window_run {

// Puts the open BIOS where the program looks for one in `install`.
inline void install_open_bios(const TempFolder& install) {
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
}

// Puts the open BIOS into `install` and links the program's built-in enhancement packages there,
// as the build lays them out.
inline void install_bios_and_bundled_mods(const TempFolder& install) {
    install_open_bios(install);
    std::filesystem::create_directories(install / "mods");
    std::filesystem::create_directory_symlink(PSXZORV_BUNDLED_MODS, install / "mods" / "bundled");
}

// The demo disc, with the demo's game.toml when `with_game`, and `data` as the data folder.
inline std::vector<std::string> demo_args(const std::filesystem::path& data, bool with_game = true) {
    std::vector<std::string> args = {"--data-dir", data.string()};
    if (with_game) args.insert(args.end(), {"--game", PSXZORV_DEMO_GAME_TOML});
    args.emplace_back("--disc");
    args.push_back((std::filesystem::path(PSXZORV_DEMO_DIR) / "demo.cue").string());
    return args;
}

// Runs the program from `cwd` in the 1,280 x 1,024 screen of `x`, without sound, playing `script`
// in its launcher; `extra_env` adds to or overrides those variables.
inline RunResult run_launcher(const testsupport::XServer& x, const TempFolder& install, const std::filesystem::path& cwd,
                              const std::vector<std::string>& args, const std::string& script,
                              const std::map<std::string, std::string>& extra_env = {}) {
    std::map<std::string, std::string> env = {{"DISPLAY", x.display()},
                                              {"SDL_VIDEODRIVER", "x11"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"},
                                              {"ZUZ_SCRIPT", script}};
    for (const auto& [name, value] : extra_env) env[name] = value;
    return run_program(PSXZORV_PROGRAM, install.path(), cwd, args, env);
}

// The same, run from the install folder.
inline RunResult run_launcher(const testsupport::XServer& x, const TempFolder& install,
                              const std::vector<std::string>& args, const std::string& script,
                              const std::map<std::string, std::string>& extra_env = {}) {
    return run_launcher(x, install, install.path(), args, script, extra_env);
}

// Pixels of a modal's title bar (41, 74, 122) in the screenshot, which only a popup window (the
// first-run setup, the Memory Card Manager) draws; -1 when the screenshot cannot be read.
inline int title_bar_pixels(const std::filesystem::path& png) {
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &w, &h, &channels, 3);
    if (rgb == nullptr) return -1;
    int count = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        const unsigned char* p = rgb + i * 3;
        if (std::abs(p[0] - 41) <= 3 && std::abs(p[1] - 74) <= 3 && std::abs(p[2] - 122) <= 3) ++count;
    }
    stbi_image_free(rgb);
    return count;
}

// PLAY after `script` from a launcher with the open BIOS and the bundled packages in `install` and
// `install / "data"` as its data folder, in a hidden window; the game stops 3 s after it starts.
inline RunResult play_demo_after(const testsupport::XServer& x, const TempFolder& install, const std::string& script) {
    install_bios_and_bundled_mods(install);
    return run_launcher(x, install, demo_args(install / "data"), script,
                        {{"ZUZ_TEST_HIDDEN", "1"}, {"PSX_EXIT_AFTER_MS", "3000"}});
}

// What tesseract reads in the screenshot, lower case without white space.
inline std::string ocr(const std::string& png) {
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");  // its thread pool only spins on a shared machine
    std::string text = testsupport::run_child({"tesseract", png, "-"}).out;
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }), text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace launcher_window_run
