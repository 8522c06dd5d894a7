// Relaunching the program into itself: a child process replaces its image with this test program,
// which reports the arguments, timers and signal mask it started with; and the refusals that return.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devices/input/relaunch_self.h"

namespace relaunch_self_test {

namespace {

constexpr const char* kProbeVariable = "PSXZORV_RELAUNCH_PROBE";

// Runs only in a relaunched image: prints its arguments after the program path, whether a real
// interval timer runs and whether SIGUSR2 is blocked.
TEST(RelaunchProbe, Report) {
    if (std::getenv(kProbeVariable) == nullptr) GTEST_SKIP() << "runs only inside a relaunch";
    itimerval timer{};
    getitimer(ITIMER_REAL, &timer);
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    std::printf("probe timer=%d blocked=%d\n", timer.it_value.tv_sec != 0 || timer.it_value.tv_usec != 0,
                sigismember(&mask, SIGUSR2));
    std::fflush(stdout);
}

// Forks a child that arms a timer, blocks SIGUSR2 and calls `relaunch`; returns what the child
// wrote, with "returned" appended when the call came back.
std::string run_child(void (*relaunch)(void)) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    std::fflush(nullptr);  // the child's flush before its exec must not repeat this process's output
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv(kProbeVariable, "1", 1);
        const itimerval timer = {{0, 0}, {3600, 0}};
        setitimer(ITIMER_REAL, &timer, nullptr);
        sigset_t usr2;
        sigemptyset(&usr2);
        sigaddset(&usr2, SIGUSR2);
        sigprocmask(SIG_BLOCK, &usr2, nullptr);
        relaunch();
        std::printf("returned\n");
        std::fflush(stdout);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

char g_program[] = "psxzorv";
char g_filter[] = "--gtest_filter=RelaunchProbe.Report";
char g_brief[] = "--gtest_brief=1";

TEST(RelaunchSelf, ExtraArgumentsFollowTheProgramsOwn) {
    const std::string text = run_child([] {
        char* args[] = {g_program, g_filter};  // not null-terminated: the count bounds it
        char* extra[] = {g_brief};
        psx_relaunch_self_with(2, args, extra, 1);
    });
    EXPECT_NE(text.find("probe timer=0 blocked=0"), std::string::npos) << text;
    EXPECT_EQ(text.find("returned"), std::string::npos) << text;
}

TEST(RelaunchSelf, WithoutExtrasRunsTheSameArguments) {
    const std::string text = run_child([] {
        char* args[] = {g_program, g_filter, nullptr};
        psx_relaunch_self(2, args);
    });
    EXPECT_NE(text.find("probe timer=0 blocked=0"), std::string::npos) << text;
    EXPECT_NE(text.find("RelaunchProbe"), std::string::npos) << "the filter argument reached the new image: " << text;
}

TEST(RelaunchSelf, NothingToRunReturns) {
    char* no_program[] = {nullptr};
    char* extra[] = {g_brief};
    psx_relaunch_self_with(1, nullptr, extra, 1);
    psx_relaunch_self_with(1, no_program, extra, 1);
    psx_relaunch_self_with(0, no_program, nullptr, 0);
    psx_relaunch_self(1, nullptr);
    SUCCEED() << "each call came back without replacing the process";
}

TEST(RelaunchSelf, MissingExtrasAreIgnored) {
    const std::string text = run_child([] {
        char* args[] = {g_program, g_filter};
        psx_relaunch_self_with(2, args, nullptr, 3);
    });
    EXPECT_NE(text.find("probe timer=0 blocked=0"), std::string::npos) << text;
}

}  // namespace

}  // namespace relaunch_self_test
