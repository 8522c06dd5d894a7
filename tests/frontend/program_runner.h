// Runs the built program as a subprocess in a temporary folder and captures what it leaves.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"

extern char** environ;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "psxzorv-startup-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RunResult {
    int exit_status = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
    std::string output;  // the stream a test looks at
};

// One run of a program. The program is reached through a link in the install folder, so that
// folder is the program folder; the working folder is `cwd`. The environment is the test's
// without PSX_*, PSXZORV_*, APPIMAGE and XDG_DATA_HOME, with HOME set to the install folder. With
// `shown_name`, the program sees that as its argv[0], as a shell passes the bare name it found on
// the search path.
class ProgramRun {
public:
    ProgramRun(const std::string& program, const std::filesystem::path& install, const std::filesystem::path& cwd,
               const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
               const std::string& shown_name = "") {
        const std::filesystem::path link = install / "psxzorv";
        std::error_code ec;
        if (!std::filesystem::exists(link, ec)) std::filesystem::create_symlink(program, link);
        const std::string started = link.string();
        std::vector<std::string> argv_text{shown_name.empty() ? started : shown_name};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name.rfind("PSX", 0) == 0 || name == "APPIMAGE" || name == "XDG_DATA_HOME" || name == "HOME") continue;
            env_text.push_back(entry);
        }
        env_text.push_back("HOME=" + install.string());
        for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
        int out_pipe[2] = {-1, -1};
        int err_pipe[2] = {-1, -1};
        if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || (pid_ = fork()) < 0) {
            // Not started: a finished run with nothing read.
            for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
                if (fd >= 0) close(fd);
            pid_ = -1;
            out_open_ = err_open_ = false;
            done_ = true;
            return;
        }
        if (pid_ == 0) {
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
            close(out_pipe[0]);
            close(err_pipe[0]);
            if (chdir(cwd.c_str()) != 0) _exit(127);
            std::vector<char*> argv_ptrs;
            for (std::string& a : argv_text) argv_ptrs.push_back(a.data());
            argv_ptrs.push_back(nullptr);
            std::vector<char*> env_ptrs;
            for (std::string& e : env_text) env_ptrs.push_back(e.data());
            env_ptrs.push_back(nullptr);
            execve(started.c_str(), argv_ptrs.data(), env_ptrs.data());
            _exit(127);
        }
        close(out_pipe[1]);
        close(err_pipe[1]);
        out_fd_ = out_pipe[0];
        err_fd_ = err_pipe[0];
    }
    ~ProgramRun() {
        if (pid_ > 0 && !done_) {
            if (!reaped_) kill(pid_, SIGKILL);
            finish();
        }
    }

    // Reads output until `text` appears on standard output or the process ends; true when seen.
    bool wait_for_output(const std::string& text, std::chrono::seconds limit = testsupport::kProductWait) {
        return wait_for(result_.out, text, limit);
    }
    // The same for standard output from byte `from` on (a line that the run prints again and again).
    bool wait_for_output_from(size_t from, const std::string& text,
                              std::chrono::seconds limit = testsupport::kProductWait) {
        return wait_for(result_.out, text, limit, from);
    }
    // What standard output carried so far.
    const std::string& output_read() const { return result_.out; }
    // The same for standard error.
    bool wait_for_error(const std::string& text, std::chrono::seconds limit = testsupport::kProductWait) {
        return wait_for(result_.err, text, limit);
    }
    // The same for standard error from byte `from` on (a text that a relaunched run prints again).
    bool wait_for_error_from(size_t from, const std::string& text, std::chrono::seconds limit = testsupport::kProductWait) {
        return wait_for(result_.err, text, limit, from);
    }
    // Waits for the debug server's first line: true when it listens on `port`, false when its bind
    // failed (another process took the port) or the product ended first.
    bool wait_for_debug_server(int port) {
        if (!wait_for_output("psxzorv: debug server ")) return false;
        // The rest of the line comes with its first words.
        return wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port) + "\n",
                               std::chrono::seconds(5));
    }
    // How much standard error was read so far.
    size_t error_read() const { return result_.err.size(); }
    // Waits until the process catches `signal_number` (its handler is installed); false when it
    // ended or the wait's cap passed first.
    bool wait_for_signal_handler(int signal_number) {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kProductWait;
        const unsigned long long bit = 1ull << (signal_number - 1);
        while (std::chrono::steady_clock::now() < deadline && pump(10) && !reaped_) {
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
            }
        }
        return false;
    }

    // Waits up to `limit` for the process to end by itself; false when it still runs then (a hung
    // process is left to the caller, which may signal it).
    bool wait_for_end(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pump(100)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    }

    // Signals the process while it runs; nothing once it was reaped or never started.
    pid_t pid() const { return pid_; }
    void send(int signal_number) {
        if (pid_ > 0 && !reaped_) kill(pid_, signal_number);
    }

    // Waits for the end (killing a hung process after twice a wait's cap: whole setup-and-play runs
    // take minutes on two loaded cores) and returns what it left.
    const RunResult& finish() {
        if (done_) return result_;
        const auto deadline = std::chrono::steady_clock::now() + 2 * testsupport::kProductWait;
        while (pump(100)) {
            if (std::chrono::steady_clock::now() > deadline) send(SIGKILL);
        }
        if (!reaped_) {
            int status = 0;
            if (waitpid(pid_, &status, 0) == pid_) note_end(status);
        }
        close(out_fd_);
        close(err_fd_);
        done_ = true;
        return result_;
    }

private:
    bool wait_for(const std::string& stream, const std::string& text, std::chrono::seconds limit, size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (stream.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !pump(100)) {
                return stream.find(text, from) != std::string::npos;
            }
        }
        return true;
    }
    void note_end(int status) {
        reaped_ = true;
        if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    }
    // Reads what is available; false once both streams are closed, or once the process was reaped
    // and nothing more is waiting (a descendant may hold the streams open).
    bool pump(int timeout_ms) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        const int open_streams = (out_open_ ? 1 : 0) + (err_open_ ? 1 : 0);
        if (open_streams == 0) return false;
        if (!out_open_) fds[0].fd = -1;
        if (!err_open_) fds[1].fd = -1;
        if (poll(fds, 2, reaped_ ? 0 : timeout_ms) <= 0) {
            if (reaped_) return false;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) note_end(status);
            return true;
        }
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result_.out : result_.err).append(buffer, static_cast<size_t>(n));
            } else {
                (i == 0 ? out_open_ : err_open_) = false;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    bool out_open_ = true;
    bool err_open_ = true;
    bool done_ = false;
    bool reaped_ = false;
    RunResult result_;
};

// Runs to the end.
inline RunResult run_program(const std::string& program, const std::filesystem::path& install,
                             const std::filesystem::path& cwd, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env = {}) {
    ProgramRun run(program, install, cwd, args, env);
    return run.finish();
}
