// Native file pickers over zenity: the argument vector goes to posix_spawn, never through a shell.
#include "launcher/window/file_pickers.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/env_switch.h"

extern char** environ;

namespace {

// The full path of zenity on PATH, or empty.
std::string find_zenity() {
    const char* path = env_switch_value("PATH");
    if (path == nullptr) return {};
    const std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string folder = end > start ? all.substr(start, end - start) : ".";
        const std::string candidate = folder + "/zenity";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs zenity with the arguments; the first line it prints, or empty for a cancel or a failure.
std::string run_zenity(const std::vector<std::string>& args) {
    const std::string program = find_zenity();
    if (program.empty()) return {};
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string out;
    if (rc == 0) {
        char chunk[512];
        ssize_t n = 0;
        while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const size_t newline = out.find('\n');
    if (newline != std::string::npos) out.resize(newline);
    return out;
}

std::string filter_argument(const char* const* patterns, int count, const char* description) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        if (patterns[i] == nullptr || patterns[i][0] == '\0') continue;
        if (!list.empty()) list += ' ';
        list += patterns[i];
    }
    if (list.empty()) return {};
    const std::string name = description != nullptr && description[0] != '\0' ? description : list;
    return "--file-filter=" + name + " | " + list;
}

int deliver(const std::string& chosen, char* buffer, size_t size) {
    if (chosen.empty()) return 0;
    std::snprintf(buffer, size, "%s", chosen.c_str());
    return 1;
}

void warning_box(const char* title, const char* text) {
    run_zenity({"--warning", std::string("--title=").append(title), std::string("--text=").append(text)});
}

bool usable(const char* buffer, size_t size) { return buffer != nullptr && size > 0; }

}  // namespace

bool launcher_pick_filter_accepts(const char* path, const char* const* patterns, int count) {
    if (path == nullptr || patterns == nullptr) return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    const char* ext = std::strrchr(name, '.');
    for (int i = 0; i < count; ++i) {
        const char* p = patterns[i];
        if (p == nullptr || p[0] == '\0') continue;
        if (std::strcmp(p, "*") == 0 || std::strcmp(p, "*.*") == 0) return true;
        if (p[0] == '*' && p[1] == '.' && p[2] != '\0' && ext != nullptr && strcasecmp(ext, p + 1) == 0) return true;
    }
    return false;
}

extern "C" int launcher_native_file_picker_available(void) { return find_zenity().empty() ? 0 : 1; }

extern "C" int launcher_pick_rom(char* buffer, size_t size) {
    if (!usable(buffer, size)) return 0;
    buffer[0] = '\0';
    return deliver(run_zenity({"--file-selection", "--title=Select game file"}), buffer, size);
}

extern "C" int launcher_try_pick_folder_in(const char* title, const char* start_folder, char* buffer, size_t size) {
    if (!usable(buffer, size)) return -1;
    buffer[0] = '\0';
    std::vector<std::string> args = {"--file-selection", "--directory",
                                     std::string("--title=") + (title != nullptr ? title : "Select folder")};
    if (start_folder != nullptr && start_folder[0] != '\0') {
        args.push_back(std::string("--filename=") + start_folder + "/");
    }
    return deliver(run_zenity(args), buffer, size);
}

extern "C" int launcher_try_pick_folder(const char* title, char* buffer, size_t size) {
    return launcher_try_pick_folder_in(title, nullptr, buffer, size);
}

extern "C" int launcher_pick_folder(const char* title, char* buffer, size_t size) {
    return launcher_try_pick_folder(title, buffer, size) == 1 ? 1 : 0;
}

extern "C" int launcher_try_pick_file(const char* title, const char* const* patterns, int count,
                                      const char* description, char* buffer, size_t size) {
    if (!usable(buffer, size)) return -1;
    buffer[0] = '\0';
    if (count < 0 || patterns == nullptr) count = 0;
    const char* shown = title != nullptr ? title : "Select file";
    std::vector<std::string> args = {"--file-selection", std::string("--title=") + shown};
    if (count > 0) {
        const std::string filter = filter_argument(patterns, count, description);
        if (!filter.empty()) args.push_back(filter);
    }
    if (deliver(run_zenity(args), buffer, size) == 0) return 0;
    if (count == 0 || launcher_pick_filter_accepts(buffer, patterns, count)) return 1;
    warning_box(title != nullptr && title[0] != '\0' ? title : "Select file",
                "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for "
                "PlayStation discs, select the .cue sheet).");
    buffer[0] = '\0';
    return 0;
}

extern "C" int launcher_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                                  char* buffer, size_t size) {
    return launcher_try_pick_file(title, patterns, count, description, buffer, size) == 1 ? 1 : 0;
}

extern "C" int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count,
                                           const char* description, char* buffer, size_t size) {
    return launcher_try_pick_save_file_in(title, patterns, count, description, nullptr, buffer, size);
}

extern "C" int launcher_try_pick_save_file_in(const char* title, const char* const* patterns, int count,
                                              const char* description, const char* offered, char* buffer,
                                              size_t size) {
    if (!usable(buffer, size)) return -1;
    buffer[0] = '\0';
    if (count < 0 || patterns == nullptr) count = 0;
    std::vector<std::string> args = {"--file-selection", "--save", "--confirm-overwrite",
                                     std::string("--title=") + (title != nullptr ? title : "Save file")};
    if (offered != nullptr && offered[0] != '\0') args.push_back(std::string("--filename=") + offered);
    if (count > 0) {
        const std::string filter = filter_argument(patterns, count, description);
        if (!filter.empty()) args.push_back(filter);
    }
    return deliver(run_zenity(args), buffer, size);
}

extern "C" int launcher_pick_save_file(const char* title, const char* const* patterns, int count,
                                       const char* description, char* buffer, size_t size) {
    return launcher_try_pick_save_file(title, patterns, count, description, buffer, size) == 1 ? 1 : 0;
}

extern "C" int launcher_file_picker_selftest(void) {
    const char* value = env_switch_value("ZORV_UI_PICKER_SELFTEST");
    if (value == nullptr || std::strcmp(value, "0") == 0 || std::strcmp(value, "false") == 0) return 0;
    // Without zenity no dialog can appear: say so, and that the built-in browser takes over.
    const int available = launcher_native_file_picker_available();
    std::printf("[picker-selftest] native_available=%d\n", available);
    char path[4096] = {};
    if (available != 0) launcher_try_pick_file("Select game file", nullptr, 0, nullptr, path, sizeof path);
    std::printf("[picker-selftest] result=%d path=[%s]\n", path[0] != '\0' ? 1 : 0, path);
    std::printf("[picker-selftest] builtin_fallback=%s\n", available != 0 ? "no" : "yes");
    std::fflush(stdout);
    return 1;
}
