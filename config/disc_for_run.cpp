// The disc of a game run: which image is mounted, and its check against the title.
// Multi-disc rosters and required-content digests are not part of this build.
#include "config/disc_for_run.h"

#include <cctype>
#include <cstdio>

#include "config/bios_paths.h"
#include "config/folders.h"
#include "config/game_title.h"
#include "config/launcher_warning.h"
#include "config/run_flags.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/disc_path.h"

namespace fs = std::filesystem;

namespace {

std::string s_verification_message;

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string wrong_disc_sentence(const std::string& found, const std::string& expected) {
    if (!found.empty() && !expected.empty()) return "This disc is " + found + ". This build needs " + expected + ".";
    if (!found.empty()) return "This disc is " + found + ". This build is made for another disc.";
    if (!expected.empty()) return "No serial was found on this disc. This build needs " + expected + ".";
    return {};
}

fs::path mount_path_for(const fs::path& path) { return PSXZorvV4::resolve_disc_path(path.string()).mount_path; }

bool exists_quietly(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

void print_prompt_hint(const std::string& prompt) {
    if (psx_frontend_headless() || psx_frontend_hidden_window()) {
        std::fprintf(stderr,
                     "psxzorv: headless — cannot prompt for '%s'.\n  Supply it on the command line:  %s <path>   (or "
                     "set it in game.toml).\n",
                     prompt.c_str(), "--disc");
    } else {
        std::fprintf(stderr,
                     "psxzorv: no graphical file picker on this platform — '%s'\n  must be supplied on the command "
                     "line:  %s <path>\n  Example:  ./<game-exe> --game game.toml --bios /path/to/SCPH1001.BIN --disc "
                     "/path/to/game.cue\n  (or set the path in game.toml). See the game's README, \"Building From "
                     "Source\".\n",
                     prompt.c_str(), "--disc");
    }
}

}  // namespace

const std::string& disc_verification_message(void) { return s_verification_message; }

fs::path session_disc_path(const fs::path& stock) { return stock; }

DiscImageCheck validate_disc_image(const fs::path& path, const std::string& build_serial) {
    const PSXZorvV4::DiscIdentity identity = PSXZorvV4::identify_disc(path.string(), build_serial, 0, false, false);
    DiscImageCheck check;
    check.opened = identity.opened;
    check.has_iso9660 = identity.iso_found;
    check.serial_ok = build_serial.empty() || identity.serial_matched;
    check.message = identity.message;
    if (check.opened && check.has_iso9660 && !check.serial_ok) {
        if (check.message.empty()) {
            check.message = "The disc header is readable, but it does not contain the expected game ID " +
                            upper(build_serial) + " in the early disc metadata.";
        }
        check.wrong_disc_sentence = wrong_disc_sentence(identity.boot_serial, upper(build_serial));
    }
    return check;
}

bool validate_disc_for_launch(const fs::path& path, const std::string& build_serial) {
    s_verification_message.clear();
    const DiscImageCheck check = validate_disc_image(path, build_serial);
    if (!check.opened) {
        launcher_warning("Disc Image Not Found", check.message + "\n\nSelected path:\n" + path.string());
        return false;
    }
    if (!check.wrong_disc_sentence.empty()) {
        s_verification_message = check.wrong_disc_sentence;
        launcher_warning("Disc verification failed", check.wrong_disc_sentence);
        return false;
    }
    if (!check.has_iso9660) {
        launcher_warning("Disc Image Warning", check.message +
                                                   "\n\nThis may be the wrong game or a corrupt image. The runtime "
                                                   "will try to run it anyway.");
    }
    return true;
}

fs::path resolve_disc_for_runtime(const std::string& configured, const char* disc_text, const std::string& build_serial,
                                  const char* argv0) {
    if (disc_text != nullptr && disc_text[0] != 0) {
        const fs::path p = mount_path_for(disc_text);
        return validate_disc_for_launch(p, build_serial) ? p : fs::path();
    }
    if (!configured.empty()) {
        fs::path p = configured;
        if (p.is_relative()) {
            if (const fs::path found = resolve_existing_runtime_path(configured.c_str(), argv0); !found.empty()) p = found;
        }
        p = mount_path_for(p);
        if (exists_quietly(p) && validate_disc_for_launch(p, build_serial)) return p;
    }
    if (fs::path remembered = read_cached_path(argv0, "disc.cfg"); !remembered.empty()) {
        remembered = mount_path_for(anchor_on_exe_dir(argv0, remembered));
        if (exists_quietly(remembered) && validate_disc_for_launch(remembered, build_serial)) return remembered;
    }
    print_prompt_hint("Select " + psx_game_title() + " disc image (.cue / .bin / .img / .iso / .car / .chd)");
    return {};
}
