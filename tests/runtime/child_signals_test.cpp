// Children of a process that ignores SIGPIPE get SIGPIPE's default action back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include "runtime/child_signals.h"

extern char** environ;

namespace child_signals_test {

namespace {

// The status of a shell that sends itself SIGPIPE.
int self_pipe_signal_status(posix_spawnattr_t* attr) {
    char sh[] = "/bin/sh", c[] = "-c", script[] = "kill -PIPE $$; exit 7";
    char* argv[] = {sh, c, script, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, attr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(ChildSignals, AChildOfAProcessIgnoringSigpipeEndsOnIt) {
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    const int inherited = self_pipe_signal_status(nullptr);
    posix_spawnattr_t attr;
    child_spawnattr_init(&attr);
    const int restored = self_pipe_signal_status(&attr);
    posix_spawnattr_destroy(&attr);
    sigaction(SIGPIPE, &saved, nullptr);
    ASSERT_TRUE(WIFEXITED(inherited)) << "a plain spawn keeps the ignored signal";
    EXPECT_EQ(WEXITSTATUS(inherited), 7);
    ASSERT_TRUE(WIFSIGNALED(restored)) << restored;
    EXPECT_EQ(WTERMSIG(restored), SIGPIPE);
}

}  // namespace

}  // namespace child_signals_test
