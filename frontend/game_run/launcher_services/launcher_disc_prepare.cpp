// Disc preparation for the launcher: a 2,448-byte-per-sector dump made into a cue sheet and bin
// file by the install's tools/prepare_disc.py.
#include "frontend/game_run/launcher_services/launcher_disc_prepare.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "config/disc_and_bios/disc_choice.h"
#include "runtime/child_signals.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::mutex s_folder_lock;  // set on the main thread, read on the launcher's job thread
std::string s_install_folder;

void set_error(char* error, size_t error_size, const char* text) {
    if (error != nullptr && error_size > 0) std::snprintf(error, error_size, "%s", text);
}

// Exit status of `interpreter` run on the arguments; 127 when it cannot be started.
int run_converter(const char* interpreter, const std::string& script, const char* source, const std::string& out_dir) {
    const std::string interpreter_name = interpreter;
    const std::string source_path = source;
    const std::string out_option = "--out-dir";
    char* const argv[] = {const_cast<char*>(interpreter_name.c_str()), const_cast<char*>(script.c_str()),
                          const_cast<char*>(source_path.c_str()), const_cast<char*>(out_option.c_str()),
                          const_cast<char*>(out_dir.c_str()), nullptr};
    posix_spawnattr_t attr;
    child_spawnattr_init(&attr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, interpreter, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) return 127;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

extern "C" void ae_prepare_disc_set_folder(const char* install_folder) {
    const std::lock_guard<std::mutex> lock(s_folder_lock);
    s_install_folder = install_folder != nullptr ? install_folder : "";
}

extern "C" int ae_prepare_disc(const char* source, char* out, size_t out_size, char* error, size_t error_size) {
    if (source == nullptr || out == nullptr || out_size == 0 || source[0] == '\0') return 0;
    out[0] = '\0';
    if (error != nullptr && error_size > 0) error[0] = '\0';
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        set_error(error, error_size, "Source dump not found.");
        return 0;
    }
    std::string folder;
    {
        const std::lock_guard<std::mutex> lock(s_folder_lock);
        folder = s_install_folder;
    }
    // Only the script of the folder the launcher found and checked runs.
    const fs::path script = fs::path(folder) / "tools" / "prepare_disc.py";
    if (folder.empty() || !fs::is_regular_file(script, ec)) {
        set_error(error, error_size, "tools/prepare_disc.py not found near the executable.");
        return 0;
    }
    const fs::path out_dir = fs::path(folder) / "prepared-disc";
    fs::create_directories(out_dir, ec);
    int status = run_converter("python3", script.string(), source, out_dir.string());
    if (status != 0) status = run_converter("python", script.string(), source, out_dir.string());
    if (status != 0) {
        if (error != nullptr && error_size > 0) {
            std::snprintf(error, error_size, "prepare_disc.py failed (exit %d). Check the dump is 2448 bytes/sector.",
                          status);
        }
        return 0;
    }
    fs::path result = out_dir / "disc.cue";
    if (!fs::is_regular_file(result, ec)) result = out_dir / "disc.bin";
    if (!fs::is_regular_file(result, ec)) {
        set_error(error, error_size, "prepare_disc finished but no .cue/.bin was written.");
        return 0;
    }
    std::snprintf(out, out_size, "%s", normalize_disc_path_for_launch(result.string()).c_str());
    return 1;
}
