#include "support/x_server.h"

#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

XServer::XServer(const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (rc == 0) pid_ = pid;
    if (!number.empty()) display_ = ":" + number;
}

// Xvfb can miss a SIGTERM that arrives just before it sleeps and then sleeps for its full ten-minute
// wait: after five seconds it is killed.
XServer::~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int waited_ms = 0; waited_ms < 5000; waited_ms += 10) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

SuiteDisplay::SuiteDisplay() {
    const char* display = std::getenv("DISPLAY");
    had_display_ = display && display[0];
    if (had_display_) {
        saved_display_ = display;
        return;
    }
    server_ = std::make_unique<XServer>();
    if (!server_->display().empty()) setenv("DISPLAY", server_->display().c_str(), 1);
}

SuiteDisplay::~SuiteDisplay() {
    server_.reset();
    if (had_display_) {
        setenv("DISPLAY", saved_display_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

}  // namespace testsupport
