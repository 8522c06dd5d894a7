// Runs code under test in a forked child with a time limit.
#include "support/bounded_run.h"
#include "support/sanitized_build.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace testsupport {

#if !PSXZORV_TEST_SANITIZED
namespace {

constexpr rlim_t kDataLimit = rlim_t(2) << 30;

}  // namespace
#endif

BoundedRun run_bounded(const std::function<int()>& body, int seconds) {
    BoundedRun run;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return run;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return run;
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::dup2(pipe_fds[1], 1);
        ::dup2(pipe_fds[1], 2);
        ::close(pipe_fds[1]);
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(unsigned(seconds));
#if !PSXZORV_TEST_SANITIZED
        // A reader that keeps what it reads (a line of /dev/zero) runs out of memory here, not the
        // machine. The sanitizers reserve their shadow memory as data, so they run without the cap.
        const struct rlimit data = {kDataLimit, kDataLimit};
        ::setrlimit(RLIMIT_DATA, &data);
#endif
        const int code = body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(code & 0xFF);
    }
    ::close(pipe_fds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.output.append(buffer, size_t(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.finished = WIFEXITED(status);
    run.code = run.finished ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace testsupport
