// The disc of a game run: which image is mounted, and its check against the title.
#pragma once

#include <filesystem>
#include <string>

struct DiscImageCheck {
    bool opened = false;
    bool has_iso9660 = false;
    bool serial_ok = false;
    std::string message;
    std::string wrong_disc_sentence;
};

// The image path for the run, or empty after reporting why (see disc_verification_message).
std::filesystem::path resolve_disc_for_runtime(const std::string& configured, const char* disc_text,
                                               const std::string& build_serial, const char* argv0);
// True when the image may run; false after a report.
bool validate_disc_for_launch(const std::filesystem::path& path, const std::string& build_serial);
DiscImageCheck validate_disc_image(const std::filesystem::path& path, const std::string& build_serial);
// The image the drive mounts for a stock disc: the derived disc that committed mods want, when the
// registered source names one, else the stock disc.
std::filesystem::path session_disc_path(const std::filesystem::path& stock);
using EffectiveDiscPathFn = std::string (*)();
void set_session_disc_source(EffectiveDiscPathFn source);
// The sentence of the last disc refused as the wrong one; cleared by each validation.
const std::string& disc_verification_message(void);
