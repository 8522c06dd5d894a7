// Overlay worker body: capture store, history, overlay loader, toolchain and the compile command.
#include "frontend/game_run/overlay_worker/overlay_worker.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "config/folders.h"
#include "frontend/game_run/overlay_worker/overlay_capture_location.h"
#include "frontend/overlay/overlay_services_start.h"
#include "frontend/startup/reports/launch_timing.h"
#include "frontend/startup/options.h"
#include "runtime/coherence/autocompile.h"
#include "runtime/coherence/autocompile_toolchain.h"
#include "runtime/coherence/code_provider.h"
#include "runtime/coherence/overlay_capture.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/env_switch.h"
#include "runtime/found_files.h"
#include "runtime/path_trust.h"

namespace fs = std::filesystem;

namespace {

const char kSharedStoreAdvice[] = "; re-run the Tallyloom with --repair-shared-toolchain, or rebuild as portable";

// The toolchain's small text files: compiler.txt holds one path, compiler-store.sha256 one digest.
constexpr uint64_t kToolchainNoteLimit = 4096;

// The toolchain file `name`, found by its name beside the program: empty when it is missing or
// passed over (another user's, writable by others, a link, not a regular file or too large).
std::string toolchain_note(const fs::path& toolchain, const char* name) {
    const fs::path program_folder = toolchain.parent_path();
    std::string text;
    found_file_read_text(program_folder.string(), program_folder.string(),
                         (toolchain.filename() / name).string(), kToolchainNoteLimit, &text);
    return text;
}

// The first line of compiler.txt without its trailing line feeds, carriage returns and blanks.
std::string compiler_line(const fs::path& toolchain) {
    const std::string text = toolchain_note(toolchain, "compiler.txt");
    const std::string line = text.substr(0, text.find('\n'));
    const size_t end = line.find_last_not_of("\r\n \t");
    return end == std::string::npos ? "" : line.substr(0, end + 1);
}

[[noreturn]] void shared_store_fault(const fs::path& at) {
    throw std::runtime_error("shared overlay compiler unavailable or corrupt: " + at.string() + kSharedStoreAdvice);
}

bool lower_hex_digest(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A shared store is used only when the digest file and compiler.txt agree and the compiler exists.
fs::path shared_store_compiler(const fs::path& toolchain, const std::string& line) {
    const fs::path digest_file = toolchain / "compiler-store.sha256";
    const std::string digest_text = toolchain_note(toolchain, "compiler-store.sha256");
    if (digest_text.size() != 65 || digest_text[64] != '\n' || !lower_hex_digest(digest_text.substr(0, 64))) {
        shared_store_fault(digest_file);
    }
    const fs::path compiler(line);
    const fs::path store = compiler.parent_path().parent_path();
    if (!compiler.is_absolute() || compiler.filename() != "clang.exe" || compiler.parent_path().filename() != "bin" ||
        store.filename() != "overlay-clang-" + digest_text.substr(0, 64)) {
        shared_store_fault(toolchain / "compiler.txt");
    }
    std::error_code ec;
    if (!fs::is_regular_file(compiler, ec)) shared_store_fault(compiler);
    return compiler.lexically_normal();
}

fs::path gcc_tier_compiler(const fs::path& toolchain) {
    const std::string line = compiler_line(toolchain);
    std::error_code ec;
    if (fs::exists(toolchain / "compiler-store.sha256", ec)) return shared_store_compiler(toolchain, line);
    if (line.empty()) return {};
    const fs::path named(line);
    const fs::path compiler = (named.is_absolute() ? named : fs::absolute(toolchain / named)).lexically_normal();
    if (fs::is_regular_file(compiler, ec)) {
        // The bundled compiler runs as the player: it keeps the rule of files found beside the program.
        if (named.is_absolute() || program_folder_entry_trusted(toolchain.parent_path(), toolchain.filename() / named)) {
            return compiler;
        }
        return {};
    }
    if (!named.is_absolute()) throw std::runtime_error("bundled overlay compiler is missing: " + (toolchain / line).string());
    return {};
}

// The capture store: its folder made, or the program folder's store when that fails.
fs::path settle_capture_store(const OverlayWorkerJob& in, const fs::path& program_folder) {
    const fs::path fallback = program_folder / "overlay_captures.json";
    const OverlayCaptureLocation location = find_overlay_capture_location(in.base_folder, program_folder);
    fs::path store = overlay_capture_store_path(location, in.title_id, program_folder);
    std::error_code ec;
    if (const int error = path_make_folders(store.parent_path().string()); error != 0) {
        ec = std::error_code(error, std::generic_category());
        std::fprintf(stderr, "psxzorv: cannot create overlay capture store %s: %s\n", store.parent_path().c_str(),
                     ec.message().c_str());
        store = fallback;
    } else {
        store = store.lexically_normal();
    }
    if (!overlay_capture_set_path(store.c_str())) {
        store = fallback;
        if (!overlay_capture_set_path(store.c_str())) throw std::runtime_error("overlay capture path exceeds runtime limit");
    }
    return store;
}

void settle_history(const OverlayWorkerJob& in) {
    std::string folder;
    if (in.capture_history && !in.history_folder.empty()) {
        const fs::path path = in.base_folder / in.history_folder;
        if (const int error = path_make_folders(path.string()); error != 0) {
            std::fprintf(stderr, "psxzorv: cannot create overlay capture history %s: %s\n", path.c_str(),
                         std::strerror(error));
        } else {
            folder = path.string();
        }
    }
    overlay_capture_configure_history(in.capture_history, folder.empty() ? nullptr : folder.c_str(), in.title_id.c_str());
}

void settle_loader(const OverlayWorkerJob& in, const fs::path& cache) {
    overlay_services_start();
    // The launcher may still refuse the start: no unit is loaded before the game runs.
    overlay_loader_hold_until_run();
    overlay_loader_init(cache.c_str(), in.title_id.c_str(), in.codegen_config_hash);
    for (const uint32_t entry : in.native_block) overlay_loader_native_block_add(entry);
    if (!in.native_block.empty()) {
        std::printf("psxzorv: overlay native blocklist seeded with %zu entr%s\n", in.native_block.size(),
                    in.native_block.size() == 1 ? "y" : "ies");
    }
    overlay_autocapture_set_enabled(0);
}

// The compile command for the resolved back end; empty when none is configured or bundled.
std::vector<std::string> compile_command(const OverlayWorkerJob& in, int backend, bool toolchain_usable,
                                         const fs::path& toolchain, const fs::path& compiler, const fs::path& store,
                                         const fs::path& cache) {
    if (backend == OVERLAY_BACKEND_TCC) {
        if (in.tcc_command_set) return autocompile_shell_command(in.tcc_command);
        if (!toolchain_usable) {
            std::printf("psxzorv: tcc tier active but no bundled toolchain at %s (overlay gaps -> interpreter)\n",
                        toolchain.c_str());
            return {};
        }
        std::printf("psxzorv: tcc tier using bundled toolchain (%s)\n", toolchain.c_str());
        return overlay_built_compile_command(toolchain, "tcc", store, in.config_path, cache, {});
    }
    if (in.gcc_command_set) return autocompile_shell_command(in.gcc_command);
    if (!toolchain_usable) return {};
    std::printf("psxzorv: gcc tier using bundled toolchain (%s) with %s\n", toolchain.c_str(),
                compiler.empty() ? "gcc from PATH" : compiler.c_str());
    return overlay_built_compile_command(toolchain, "gcc", store, in.config_path, cache, compiler);
}

}  // namespace

std::vector<std::string> overlay_built_compile_command(const fs::path& toolchain, const std::string& compiler,
                                                       const fs::path& capture_store, const std::string& config_path,
                                                       const fs::path& cache_folder, const fs::path& compiler_path) {
    std::vector<std::string> command = {(toolchain / "python/bin/python3").string(),
                                        (toolchain / "compile_overlays.py").string(),
                                        "--captures", capture_store.string(),
                                        "--game-toml", config_path.empty() ? "game.toml" : config_path,
                                        "--recompiler", (toolchain / "psxzorv-game").string(),
                                        "--runtime-include", (toolchain / "include").string(),
                                        "--project-root", toolchain.string(),
                                        "--out-dir", cache_folder.string(),
                                        "--compiler", compiler};
    if (compiler == "gcc" && !compiler_path.empty()) {
        command.push_back("--gcc");
        command.push_back(compiler_path.string());
    } else if (compiler == "tcc") {
        command.push_back("--tcc");
        command.push_back((toolchain / "tcc" / "tcc").string());
    }
    return command;
}

void overlay_worker_body(const OverlayWorkerJob& in) {
    PSXZorvV4::HostLaunchTimingScope timing(PSXZorvV4::overlay_worker, "", "");
    const fs::path program_folder = exe_dir_from_argv(in.argv0.c_str());
    const fs::path cache = (psx_data_dir().empty() ? program_folder : psx_data_dir()) / "cache";

    const fs::path store = settle_capture_store(in, program_folder);
    overlay_capture_set_enabled(1);
    std::printf("psxzorv: additive overlay capture store = %s (+ .d history)\n", store.c_str());
    settle_history(in);
    settle_loader(in, cache);

    const fs::path toolchain = program_folder / "overlay_toolchain";
    std::error_code ec;
    const bool toolchain_usable =
        fs::exists(toolchain / "python/bin/python3", ec) &&
        program_folder_entry_trusted(program_folder, "overlay_toolchain/python/bin/python3") &&
        (!fs::exists(toolchain / "compile_overlays.py", ec) ||
         program_folder_entry_trusted(program_folder, "overlay_toolchain/compile_overlays.py")) &&
        (env_switch_on("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN") ||
         autocompile_check_toolchain_hash((toolchain / "include").c_str(), overlay_loader_codegen_hash()));
    const fs::path compiler = gcc_tier_compiler(toolchain);
    const bool compiler_available = (toolchain_usable || in.gcc_command_set) &&
                                    (autocompile_toolchain_available() || !compiler.empty());
    const int backend = overlay_backend_resolve(in.backend.c_str(), compiler_available);
    std::vector<std::string> command = compile_command(in, backend, toolchain_usable, toolchain, compiler, store, cache);
    if (const std::string text = env_switch_string("PSX_OVERLAY_AUTOCOMPILE_CMD"); !text.empty()) {
        command = autocompile_shell_command(text);
        std::printf("psxzorv: overlay autocompile command overridden by environment\n");
    }
    if (env_switch_on("PSX_OVERLAY_AUTOCOMPILE_OFF")) {
        std::printf("psxzorv: overlay autocompile disabled by environment\n");
    } else if (!command.empty()) {
        // The compiler writes below a cache folder that no other user can write.
        path_make_folders(cache.string());
        autocompile_set_cache_paths(cache.c_str(), store.c_str());
        const std::string cwd = env_switch_string("PSX_OVERLAY_AUTOCOMPILE_CWD");
        autocompile_configure(command, cwd.empty() ? in.base_folder.string() : cwd);
        overlay_autocapture_set_enabled(1);
        std::printf("psxzorv: overlay autocompile enabled (%s); cache=%s; captures=%s\n", overlay_backend_name(backend),
                    cache.c_str(), store.c_str());
    }
    code_provider_init(in.backend.c_str(), compiler_available);
    timing.set_ok();
}
