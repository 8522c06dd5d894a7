// Replacing the process with a fresh run of the program.
#include "devices/input/relaunch_self.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/time.h>
#include <unistd.h>

extern "C" void psx_relaunch_self_with(int count, char* const* args, char* const* extra, int extra_count) {
    if (count < 1 || args == nullptr || args[0] == nullptr) return;
    if (extra == nullptr || extra_count < 0) extra_count = 0;
    // Always a fresh vector ending in null: the caller's vector need not be null-terminated.
    char** argv = static_cast<char**>(std::calloc(size_t(count) + size_t(extra_count) + 1, sizeof(char*)));
    if (argv == nullptr) return;
    for (int i = 0; i < count; ++i) argv[i] = args[i];
    for (int i = 0; i < extra_count; ++i) argv[count + i] = extra[i];
    // The new image starts without inherited interval timers or blocked signals.
    const itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    setitimer(ITIMER_VIRTUAL, &off, nullptr);
    setitimer(ITIMER_PROF, &off, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::fflush(nullptr);
    // The running executable itself, even when its file was replaced; args[0] where /proc does
    // not give it or cannot be executed.
    execv("/proc/self/exe", argv);
    execv(args[0], argv);
    std::free(argv);
}

extern "C" void psx_relaunch_self(int count, char* const* args) { psx_relaunch_self_with(count, args, nullptr, 0); }
