// Replacing the process with a fresh run of the program.
#include "devices/input/relaunch_self.h"

#include <csignal>
#include <cstdio>
#include <vector>

#include <sys/time.h>
#include <unistd.h>

extern "C" void psx_relaunch_self_with(int count, char* const* args, char* const* extra, int extra_count) {
    if (count < 1 || !args || !args[0]) return;
    std::vector<char*> argv;
    for (int i = 0; i < count; ++i) argv.push_back(args[i]);
    for (int i = 0; i < extra_count; ++i) argv.push_back(extra[i]);
    argv.push_back(nullptr);
    const itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    setitimer(ITIMER_VIRTUAL, &off, nullptr);
    setitimer(ITIMER_PROF, &off, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::fflush(nullptr);
    execv("/proc/self/exe", argv.data());
    execv(args[0], argv.data());
}
