// BIOS code modules: the one-time build by the toolchain's script, its output read as progress.
// The script runs from an argument vector, never through a shell, so no path can become a command.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_module_internal.h"
#include "runtime/child_signals.h"
#include "runtime/coherence/overlay_loader.h"

extern char** environ;

namespace {

constexpr size_t kCommandLimit = 6143;
constexpr size_t kLineBytes = 1024;  // lines up to 1,023 bytes
constexpr size_t kProgressTextBytes = 200;

struct LineStart {
    const char* prefix;
    float fraction;
    const char* text;  // null: the line itself is shown
};

const LineStart kLineStarts[] = {
    {"dump:", 0.05f, nullptr},
    {"emit:", 0.15f, "Recompiling your BIOS image\u2026"},
    {"compile:", 0.30f, "Compiling the BIOS backend (this is the long step)\u2026"},
    {"self-check:", 0.90f, "Checking the built backend\u2026"},
    {"PSX_BIOS_MODULE_PUBLISHED", 1.0f, "BIOS backend ready."},
};

struct BuildCommand {
    std::vector<std::string> argv;
    std::string line;  // the same command, quoted, for the log
};

}  // namespace

static BuildCommand compose(const BiosModuleToolchain& toolchain, const char* dump_path, const char* model,
                            const char* module_path) {
    BuildCommand c;
    const bool gcc = toolchain.gcc_mode;
    auto quoted = [&c](const std::string& value) {
        c.line += '"' + value + '"';
        c.argv.push_back(value);
    };
    auto option = [&c](const char* name, const std::string& value, bool quote) {
        c.line += std::string(" ") + name + " " + (quote ? '"' + value + '"' : value);
        c.argv.push_back(name);
        c.argv.push_back(value);
    };
    quoted(toolchain.python);
    c.line += ' ';
    quoted(toolchain.script);
    option("--dump", dump_path, true);
    option("--toolchain", toolchain.root, true);
    option("--stem", model, false);
    option("--out", module_path, true);
    option("--flavor", std::to_string(PSX_BIOS_MODULE_FLAVOR), false);
    option("--arch-abi", overlay_loader_arch_abi(), false);
    option("--compiler", gcc ? "gcc" : "tcc", false);
    if (!gcc) {
        option("--tcc", toolchain.tcc, true);
    } else if (!toolchain.gcc.empty()) {
        option("--gcc", toolchain.gcc, true);
    }
    return c;
}

bool bios_module_progress_line(const char* line, float* fraction, std::string* text) {
    while (*line == ' ') ++line;
    if (*line == '\0' || *line == '\r' || *line == '\n' || std::strstr(line, "opcode 0x2F") != nullptr) return false;
    *fraction = -1.0f;
    const char* fixed = nullptr;
    for (const LineStart& start : kLineStarts) {
        if (std::strncmp(line, start.prefix, std::strlen(start.prefix)) == 0) {
            *fraction = start.fraction;
            fixed = start.text;
            break;
        }
    }
    if (fixed != nullptr) {
        *text = fixed;
    } else {
        size_t length = std::strcspn(line, "\r\n");
        if (length > kProgressTextBytes - 1) length = kProgressTextBytes - 1;
        text->assign(line, length);
    }
    return true;
}

// Echoes every line of the script's standard output and reports its progress.
static void follow_output(int fd) {
    FILE* out = fdopen(fd, "r");
    if (out == nullptr) {
        close(fd);
        return;
    }
    char line[kLineBytes];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        std::fputs(line, stdout);
        std::fflush(stdout);
        float fraction = -1.0f;
        std::string text;
        if (bios_module_progress_line(line, &fraction, &text)) bios_module_progress(text.c_str(), fraction);
    }
    std::fclose(out);
}

// Starts the script with its standard output on a pipe; the exit status, -1 when killed by a
// signal or when it could not be started.
static int run(const BuildCommand& command) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    child_spawnattr_init(&attr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    follow_output(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool bios_module_build(const BiosModuleToolchain& toolchain, const char* bios_path, const char* dump_path,
                       const char* model, const char* module_path, char* error, size_t error_size) {
    const BuildCommand command = compose(toolchain, dump_path, model, module_path);
    if (command.line.size() > kCommandLimit) {
        bios_module_fail(error, error_size, "build command too long");
        return false;
    }
    bios_module_note("building %s backend from %s with %s (one-time; this can take a while)", model, bios_path,
                     toolchain.gcc_mode ? "gcc" : "tcc");
    bios_module_progress("Starting the BIOS build\u2026", 0.02f);
    bios_module_note("%s", command.line.c_str());
    const int status = run(command);
    if (status != 0) {
        bios_module_fail(error, error_size, "bios_module_build.py exited %d (see log above)", status);
        return false;
    }
    if (!bios_module_is_regular_file(module_path)) {
        bios_module_fail(error, error_size, "builder reported success but wrote no module");
        return false;
    }
    return true;
}
