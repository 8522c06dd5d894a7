// The BIOS named on the command line: it must exist.
#include "frontend/startup/given_bios.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/disc_and_bios/bios_paths.h"
#include "config/launcher_warning.h"
#include "frontend/startup/reports/start_refusal.h"

bool given_bios_exists(const StartupOptions& options, const char* argv0) {
    if (!options.bios_given) return true;
    const std::filesystem::path path = resolve_bios_path(options.bios_path.c_str(), argv0);
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) return true;
    std::fprintf(stderr, "psxzorv: the BIOS '%s' does not exist\n", options.bios_path.c_str());
    refuse_start("bios_not_found", "PlayStation BIOS not found",
                 "The PlayStation BIOS named on the command line does not exist:\n\n" + options.bios_path,
                 launcher_warning_generation());
    return false;
}
