// The setup host's start-up switch: self-check, diagnostics, headless prepare, hand-over.
#include "setup/startup_modes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "devices/cdrom/iso_reader.h"
#include "runtime/env_switch.h"
#include "runtime/found_files.h"
#include "runtime/path_trust.h"
#include "setup/bios_resolution.h"
#include "setup/child_process.h"
#include "setup/sdk_commands.h"
#include "setup/sidecars.h"
#include "setup/toolchain.h"

namespace {

struct ProgressStage {
    double offset;
    double span;
};
const ProgressStage kGenerateStage = {0.0, 0.45};
const ProgressStage kRebuildStage = {0.45, 0.55};

void stage_progress(void* caller, const char* message, float fraction) {
    const auto* stage = static_cast<const ProgressStage*>(caller);
    headless_progress(stage->offset, stage->span, message, fraction);
}

bool has_arg(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (std::strcmp(argv[i], option) == 0) return true;
    }
    return false;
}

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

bool overlay_cache_configured() {
    std::ifstream in(path_join(g_host.project_root, "game.toml"));
    std::string line;
    bool on = false;
    while (std::getline(in, line)) {
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line.compare(p, 13, "overlay_cache") != 0) continue;
        p = line.find_first_not_of(' ', p + 13);
        if (p == std::string::npos || line[p] != '=') continue;
        p = line.find_first_not_of(' ', p + 1);
        on = p != std::string::npos && line.compare(p, 4, "true") == 0;
    }
    return on;
}

[[noreturn]] void run_selfcheck(const PsxZorvCodegenConfig* config) {
    if (!config_linked(config)) {
        std::printf("{\"error\": \"no codegen host config linked\"}\n");
        std::fflush(stdout);
        std::exit(1);
    }
    g_host.config = config;
    const int missing = psxzorv_codegen_host_sources_missing(config);
    if (g_host.project_root.empty()) {
        std::printf("{\"error\": \"project root not found\"}\n");
        std::fflush(stdout);
        std::exit(1);
    }
    form_build_paths();
    // A portable toolchain or the system's own tools (cmake, ninja, python3, cc and c++ on PATH).
    const bool tools = host_portable_cmake_ready() || host_system_toolchain_ready();
    const bool ready = tools && host_system_compiler_ready();
    const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", expected_bios_entry().crc32);
    const std::vector<std::pair<const char*, std::string>> members = {
        {"display_name", json_text(config_field(config->display_name, "Game"))},
        {"project_root", json_text(g_host.project_root)},
        {"expected_bios_stem", json_text(expected_bios_entry().stem)},
        {"expected_bios_id", json_text(expected_bios_entry().model_id)},
        {"expected_bios_crc32", json_text(crc)},
        {"game_dispatch", json_text(config_field(config->game_dispatch, "generated/SLUS_097.31_dispatch.c"))},
        {"game_dispatch_present", flag(dispatch_source_present())},
        {"bios_backends_present", flag(bios_backends_complete())},
        {"sources_missing", flag(missing != 0)},
        {"diagnostic_dir", json_text("build-diagnostic")},
        {"diagnostic_build_present", flag(diagnostic_build_present())},
        {"diagnostic_marker", json_text("diagnostic-mode.txt")},
        {"diagnostic_mode_requested", flag(diagnostic_requested(0, nullptr))},
        {"overlay_cache_configured", flag(overlay_cache_configured())},
        {"toolchain_ready", flag(ready)},
        {"toolchain_note", json_text(g_host.toolchain_note)},
    };
    std::printf("{\n");
    for (size_t i = 0; i < members.size(); ++i) {
        std::printf("  \"%s\": %s%s\n", members[i].first, members[i].second.c_str(), i + 1 < members.size() ? "," : "");
    }
    std::printf("}\n");
    std::fflush(stdout);
    std::exit(missing ? 2 : 0);
}

[[noreturn]] void run_collect_diagnostics(const PsxZorvCodegenConfig* config) {
    if (!config_linked(config)) {
        std::fprintf(stderr, "psxzorv-codegen: no codegen host config linked\n");
        std::exit(1);
    }
    g_host.config = config;
    if (!find_project_root()) {
        std::fprintf(stderr, "psxzorv-codegen: project root not found\n");
        std::exit(1);
    }
    std::string python;
    if (!find_python(&python)) {
        std::fprintf(stderr, "psxzorv-codegen: no usable Python; install Python 3 or the portable toolchain, then "
                             "rerun --collect-diagnostics\n");
        std::exit(1);
    }
    // The tool the project discovery found: the configured path, else the project's psxzorv/ copy.
    const std::string& tool = g_host.cli_path;
    if (tool.size() >= 1100) {
        std::fprintf(stderr, "psxzorv-codegen: CLI path too long\n");
        std::exit(1);
    }
    std::exit(run_program({python, tool, "diagnostics", "--project-root", g_host.project_root}, false) == 0 ? 0 : 1);
}

[[noreturn]] void prepare_fail(int status, const std::string& message) {
    std::fprintf(stderr, "psxzorv-codegen: prepare failed: %s\n", message.c_str());
    std::fflush(stderr);
    std::exit(status);
}

[[noreturn]] void run_prepare(const PsxZorvCodegenConfig* config, int argc, char** argv) {
    std::vector<std::string> discs;
    std::string bios_arg;
    bool bios_given = false;
    int disc_options = 0;
    for (int i = 1; i + 1 < argc && argv[i] != nullptr; ++i) {
        if (std::strcmp(argv[i], "--disc") == 0) {
            ++disc_options;
            if (discs.size() < 9) discs.push_back(argv[i + 1]);
            ++i;
        } else if (std::strcmp(argv[i], "--bios") == 0 && !bios_given) {
            bios_given = true;
            bios_arg = argv[++i];
        }
    }
    if (discs.empty() || discs[0].empty()) prepare_fail(2, "--prepare needs --disc <your disc image>");
    if (disc_options >= 9) {
        char text[64];
        std::snprintf(text, sizeof text, "at most %d discs (--disc once per disc)", 8);
        prepare_fail(2, text);
    }
    for (std::string& disc : discs) {
        const std::string resolved = is_regular_file(disc) ? resolved_or_same(disc) : std::string();
        if (resolved.empty()) prepare_fail(2, "disc image not found: " + disc);
        // The product's own reader: an image it cannot mount is refused before anything is generated.
        PS1::ISOReader reader;
        if (!reader.Open(resolved)) prepare_fail(2, "disc image cannot be read: " + disc + ": " + reader.OpenError());
        disc = resolved;
    }
    const HostApplyResult applied = host_apply(config);
    if (!applied.tools_found) {
        prepare_fail(2, "the game's project folder (game.toml and psxzorv_cli.py) was not found next to this program");
    }
    if (!applied.build_paths) prepare_fail(2, "the build folder could not be formed");
    if (!applied.sources_missing && is_regular_file(g_host.product_exe)) {
        headless_progress(0.0, 1.0, "Already set up", 1.0f);
        std::exit(0);
    }
    if (inside_build_folder(own_program_path())) prepare_fail(2, "run --prepare from the setup program, not from the build folder");
    if (bios_given) {
        const std::string bios = resolve_existing_file(bios_arg);
        if (bios.empty()) prepare_fail(2, "BIOS file not found: " + bios_arg);
        if (!retail_bios_file_ok_c(bios)) {
            prepare_fail(2, bios_arg + " is not the BIOS this game needs (" + kExpectedBiosFileName + ", 512 KB)");
        }
        host_persist_setup(nullptr, nullptr, bios.c_str());
    } else if (host_title_requires_retail_bios()) {
        std::string settled;
        if (!resolve_bios_arg(&settled)) {
            std::string folder;
            const bool known = psx_shared_bios_dir(&folder);
            if (known) make_folders(folder);
            prepare_fail(2, std::string("no PlayStation BIOS found. Put your ") + kExpectedBiosFileName +
                                " dump (any file name) in " + (known ? folder : "(no per-user folder known)") +
                                ", or pass --bios <file>");
        }
    }
    if (discs.size() > 1) {
        std::vector<const char*> pointers;
        for (const std::string& disc : discs) pointers.push_back(disc.c_str());
        host_persist_setup_discs(nullptr, pointers.data(), int(pointers.size()), nullptr);
    }
    std::string out, error;
    ProgressStage generate = kGenerateStage, rebuild = kRebuildStage;
    bool ok = host_prepare_generate(discs[0], &out, &error, stage_progress, &generate);
    if (!ok && error.empty()) error = "generate failed";
    if (ok) {
        ok = host_rebuild_game(discs[0], &out, &error, stage_progress, &rebuild);
        if (!ok && error.empty()) error = "rebuild failed";
    }
    if (!ok) prepare_fail(g_host.last_exit_status >= 1 ? g_host.last_exit_status : 1, cut_utf8(error, 1023));
    persist_relaunch_sidecars(g_host.product_exe, discs.size() == 1 ? discs[0].c_str() : nullptr);
    std::fprintf(stderr, "psxzorv-codegen: prepare built %s\n", g_host.product_exe.c_str());
    headless_progress(0.0, 1.0, "Ready to play", 1.0f);
    std::exit(0);
}

bool wants_launcher(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string arg = argv[i];
        if (arg == "--launcher" || arg == "--no-launcher" || arg == "--headless") return false;
        if (arg == "--replay" && i + 1 < argc && argv[i + 1] != nullptr) return false;
    }
    return !env_switch_set("PSX_NO_LAUNCHER") && !env_switch_on("PSX_HEADLESS");
}

// The product is found by its derived name in the build folder and becomes this process: the
// folder it is in and the file it names (a link's target, judged where it lies) keep the found-file
// rule, or it is passed over with one line.
bool product_trusted(const std::string& product) {
    const std::string folder = path_folder(product);
    struct stat st;
    std::string why = stat(folder.c_str(), &st) != 0 ? "cannot examine " + folder
                                                      : path_trust_problem(folder, st, path_trust_user(), true);
    const std::string real = resolved_or_same(product);
    if (why.empty()) why = found_file_problem(path_folder(real), path_folder(real), path_last_component(real), path_trust_user());
    if (why.empty()) return true;
    found_file_pass_over(product, why);
    return false;
}

}  // namespace

void headless_progress(double offset, double span, const char* message, float fraction) {
    double f = fraction;
    if (f < 0.0) f = 0.0;
    if (f > 1.0) f = 1.0;
    double overall = offset + f * span;
    if (overall < g_host.progress_printed) overall = g_host.progress_printed;
    g_host.progress_printed = overall;
    // A message is printed whole (paths in it stay readable), up to 1,023 bytes.
    std::string text = message != nullptr ? message : "";
    if (text.size() > 1023) text = cut_utf8(text, 1023);
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    char fraction_text[16];
    std::snprintf(fraction_text, sizeof fraction_text, "%.2f", overall);
    // The tool's own closing phase and the host's report of it say the same: one line.
    const std::string line = std::string("progress ") + fraction_text + " " + text;
    if (line == g_host.progress_line) return;
    g_host.progress_line = line;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::vector<std::string> build_handover_argv(const std::string& product, int argc, char** argv,
                                             const std::string& working_folder) {
    std::vector<std::string> out = {product};
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string arg = argv[i];
        if (arg == "--diagnostic") continue;
        out.push_back(arg);
        if (arg == "--data-dir" && i + 1 < argc && argv[i + 1] != nullptr) {
            const std::string value = argv[++i];
            const std::string joined = path_join(working_folder, value);
            out.push_back(path_is_relative(value) && joined.size() < 1300 ? joined : value);
        }
    }
    if (wants_launcher(argc, argv)) out.push_back("--launcher");
    return out;
}

void psxzorv_codegen_host_print_usage(const char* program) {
    std::printf("Usage: %s [options]\n"
                "Without options: the setup window, or the game once it is prepared.\n"
                "  --prepare --disc <image> [--disc <image>]... [--bios <file>]\n"
                "                         prepare the game for your disc without a window (one --disc per disc)\n"
                "  --setup-selfcheck      print what the setup finds, as JSON\n"
                "  --collect-diagnostics  run the code generator's diagnostics\n"
                "  --diagnostic           start the diagnostic build of the game\n"
                "  -h, --help             this text\n",
                program != nullptr && program[0] != '\0' ? program : "psxzorv-setup");
    std::fflush(stdout);
}

void psxzorv_codegen_host_forward_if_built(const PsxZorvCodegenConfig* config, int argc, char** argv) {
    if (argc > 1) {
        if (has_arg(argc, argv, "--setup-selfcheck")) run_selfcheck(config);
        if (has_arg(argc, argv, "--collect-diagnostics")) run_collect_diagnostics(config);
        if (has_arg(argc, argv, "--prepare")) {
            if (!config_linked(config)) prepare_fail(2, "no codegen host config linked");
            run_prepare(config, argc, argv);
        }
    }
    if (!config_linked(config) || has_arg(argc, argv, "--help") || has_arg(argc, argv, "-h")) return;
    if (env_switch_on("PSXZORV_NO_FORWARD")) return;
    g_host.config = config;
    g_host.display_name = config_field(config->display_name, "Game");
    g_host.build_target = config->build_target;
    g_host.exe_name = config->exe_basename;
    if (env_switch_on(config_field(config->force_setup_env, "PSXZORV_FORCE_SETUP").c_str())) return;
    if (psxzorv_codegen_host_sources_missing(config) != 0 || g_host.project_root.empty() || !form_build_paths()) return;
    std::string product = g_host.product_exe;
    if (diagnostic_requested(argc, argv)) {
        std::string diagnostic;
        if (resolve_diagnostic_exe_path(&diagnostic) && is_regular_file(diagnostic)) {
            product = diagnostic;
            std::fprintf(stderr, "psxzorv-codegen: diagnostic mode requested (%s / --diagnostic / %s):\n  reports land under %s\n",
                         "diagnostic-mode.txt", "PSXZORV_DIAGNOSTIC", "build-diagnostic");
        } else {
            std::fprintf(stderr, "psxzorv-codegen: diagnostic mode requested but %s/ has no product yet; building it now "
                                 "(the diagnostic product is built on first request, not at setup).\n", "build-diagnostic");
            std::string error;
            if (host_build_diagnostic_on_demand(&diagnostic, &error)) {
                product = diagnostic;
            } else {
                std::fprintf(stderr, "psxzorv-codegen: diagnostic build failed (%s); starting the normal build. Run the "
                                     "CLI rebuild with --diagnostic-only --diagnostic-dir to create it by hand.\n",
                             error.empty() ? "unknown error" : error.c_str());
            }
        }
    }
    const std::string own = own_program_path();
    if (product.empty() || !is_regular_file(product) || own.empty() || same_file(product, own)) return;
    if (!product_trusted(product)) return;
    std::fprintf(stderr, "psxzorv-codegen: setup host forwarding to product build:\n  %s\n", product.c_str());
    sync_project_disc_cfg_to_product(product);
    sync_project_settings_to_product(product);
    // The product starts in the project folder: a relative --data-dir is made whole from ours.
    char here[4096];
    const std::string working = getcwd(here, sizeof here) != nullptr ? here : path_folder(own);
    const std::vector<std::string> args = build_handover_argv(product, argc, argv, working);
    std::vector<char*> pointers;
    for (const std::string& arg : args) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    if (chdir(g_host.project_root.c_str()) != 0) {
        std::fprintf(stderr, "psxzorv-codegen: chdir(%s) failed: %s\n", g_host.project_root.c_str(), std::strerror(errno));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    execv(product.c_str(), pointers.data());
    std::perror("psxzorv-codegen: execv product exe failed");
}

extern "C" void psx_game_codegen_forward_if_built(int argc, char** argv) {
    psxzorv_codegen_host_forward_if_built(&kCodegenConfig, argc, argv);
}
