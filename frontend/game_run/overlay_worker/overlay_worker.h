// Overlay worker body: sets up capture, the overlay loader and the compile tier for the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the worker thread runs with: the title's overlay keys and the run's program and game.toml.
// The start-up sequence leaves it alone until the join.
struct OverlayWorkerJob {
    std::string argv0;
    std::filesystem::path base_folder;  // the project root of the loaded game.toml
    std::string title_id;
    bool capture_history = false;
    std::string history_folder;
    uint32_t codegen_config_hash = 0;
    std::vector<uint32_t> native_block;
    std::string backend;
    std::string config_path;  // empty: "game.toml"
    bool gcc_command_set = false;
    std::string gcc_command;
    bool tcc_command_set = false;
    std::string tcc_command;
};

// Runs the whole set-up and prints its lines. Throws std::runtime_error (or a file-system error)
// with the reason when the overlay cache cannot be prepared.
void overlay_worker_body(const OverlayWorkerJob& inputs);

// The compile command the worker builds for the bundled toolchain, as an argument vector.
std::vector<std::string> overlay_built_compile_command(const std::filesystem::path& toolchain, const std::string& compiler,
                                                       const std::filesystem::path& capture_store,
                                                       const std::string& config_path,
                                                       const std::filesystem::path& cache_folder,
                                                       const std::filesystem::path& compiler_path);
