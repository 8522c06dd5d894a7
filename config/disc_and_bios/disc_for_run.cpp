// The disc of a game run: which image is mounted, and its check against the title.
#include "config/disc_and_bios/disc_for_run.h"

#include <cctype>
#include <cstdio>

#include "config/disc_and_bios/bios_paths.h"
#include "config/disc_and_bios/disc_content.h"
#include "config/disc_and_bios/disc_image_layout.h"
#include "config/disc_and_bios/disc_roster.h"
#include "config/disc_and_bios/disc_roster_run.h"
#include "config/folders.h"
#include "config/game_title.h"
#include "config/launcher_warning.h"
#include "config/prompt_hint.h"
#include "config/run_flags.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/disc_path.h"
#include "platform/sdl/warning_box.h"

namespace fs = std::filesystem;

namespace {

std::string s_verification_message;
EffectiveDiscPathFn s_effective_disc_path = nullptr;

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

fs::path mount_path_for(const fs::path& path) { return PSXZorvV4::resolve_disc_path(path.string()).mount_path; }

bool exists_quietly(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

}  // namespace

const std::string& disc_verification_message(void) { return s_verification_message; }

void set_session_disc_source(EffectiveDiscPathFn source) { s_effective_disc_path = source; }

fs::path session_disc_path(const fs::path& stock) {
    const std::string derived = s_effective_disc_path != nullptr ? s_effective_disc_path() : std::string();
    if (derived.empty()) return stock;
    std::printf("psxzorv: stock disc remains %s; mounting private mod cache %s\n", stock.c_str(), derived.c_str());
    return derived;
}

DiscImageCheck validate_disc_image(const fs::path& path, const std::string& build_serial) {
    const DiscRosterRun& roster = front_end_disc_roster();
    const std::string expected =
        PSXZorvV4::disc_roster_expected_serial(roster.paths, roster.serials, roster.booted, path.string(), build_serial);
    const PSXZorvV4::DiscIdentity identity = PSXZorvV4::identify_disc(path.string(), expected, 0, false, false);
    int judgement = 0;
    if (expected.empty() && identity.opened && identity.iso_found &&
        PSXZorvV4::disc_roster_index(roster.paths, path.string()) < 0) {
        judgement = PSXZorvV4::disc_roster_judge_serial(roster.serials, roster.paths.size(),
                                                        serial_for_list_judgement(path.string(), identity));
    }
    DiscImageCheck check;
    check.opened = identity.opened;
    check.has_iso9660 = identity.iso_found;
    check.serial_ok = !expected.empty() ? identity.serial_matched : judgement != 2;
    check.message = identity.message;
    if (check.opened && check.has_iso9660 && !check.serial_ok) {
        if (check.message.empty() && !expected.empty()) {
            check.message = "The disc header is readable, but it does not contain the expected game ID " +
                            upper(expected) + " in the early disc metadata.";
        }
        const std::vector<std::string> wanted = expected.empty() ? roster.serials : std::vector<std::string>{upper(expected)};
        check.wrong_disc_sentence =
            PSXZorvV4::disc_roster_wrong_disc_sentence(identity.boot_serial, PSXZorvV4::disc_roster_serial_list(wanted));
    }
    return check;
}

bool validate_disc_for_launch(const fs::path& path, const std::string& build_serial) {
    s_verification_message.clear();
    if (std::string error; !PSXZorvV4::required_original_disc_matches(path.string(), &error)) {
        std::fprintf(stderr, "psxzorv: %s\n", error.c_str());
        return false;
    }
    std::error_code kind;
    if (fs::is_directory(path, kind)) {
        // A folder holds no sectors: starting would only boot an empty drive, so it is refused here
        // with the one message that says what the player chose.
        launcher_warning("Not a Disc Image", PSXZorvV4::identify_disc(path.string(), "", 0, false, false).message +
                                                 "\n\nSelected path:\n" + path.string());
        return false;
    }
    if (fs::is_regular_file(path, kind)) {
        // The image as the drive reads it: a file it names that is missing is the one message.
        const DiscImageLayout layout = read_disc_image_layout(path.string());
        if (!layout.opened) {
            launcher_warning("Disc Image Unreadable", layout.fault + "\n\nSelected path:\n" + path.string());
            return false;
        }
        if (!layout.shortfall.empty()) launcher_warning("Disc Image Warning", layout.shortfall);
    }
    const DiscImageCheck check = validate_disc_image(path, build_serial);
    if (!check.opened) {
        // An image that is there but cannot be read is not "not found": the message says what is wrong.
        std::error_code ec;
        const bool present = fs::exists(path, ec);
        launcher_warning(present ? "Disc Image Unreadable" : "Disc Image Not Found",
                         check.message + "\n\nSelected path:\n" + path.string());
        return false;
    }
    if (!check.wrong_disc_sentence.empty()) {
        s_verification_message = check.wrong_disc_sentence;
        launcher_warning_without_box("Disc verification failed", check.wrong_disc_sentence);
        if (psx_frontend_launcher_shown() && !psx_frontend_headless()) {
            show_warning_box("Disc verification failed", check.wrong_disc_sentence.c_str());
        }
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
        if (exists_quietly(remembered) && !disc_belongs_to_other_program(remembered.string()) &&
            validate_disc_for_launch(remembered, build_serial)) {
            return remembered;
        }
    }
    print_path_prompt_hint("Select " + psx_game_title() + " disc image (.cue / .bin / .img / .iso / .car / .chd)",
                           "--disc");
    return {};
}
