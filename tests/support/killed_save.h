// Saves killed part-way: a child that saves over and over, killed at a chosen moment, for tests of
// files that must survive a kill.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

struct KilledSaver {
    int saves = 0;         // finished saves the child reported before the kill
    bool killed = false;   // the child ended by the kill
    pid_t pid = -1;
};

// Forks a child that runs `save_forever(done_fd)`, which saves without end and writes one byte to
// `done_fd` after each finished save; waits for `saves` of them (fewer where the child stops
// early), lets it run `delay_us` more microseconds and kills it with SIGKILL.
inline KilledSaver kill_during_saves(const std::function<void(int done_fd)>& save_forever, int saves,
                                     useconds_t delay_us) {
    KilledSaver out;
    int done[2];
    if (pipe(done) != 0) return out;
    out.pid = fork();
    if (out.pid < 0) {
        close(done[0]);
        close(done[1]);
        return out;
    }
    if (out.pid == 0) {
        close(done[0]);
        save_forever(done[1]);
        _exit(1);
    }
    close(done[1]);
    for (char byte = 0; out.saves < saves && read(done[0], &byte, 1) == 1;) ++out.saves;
    usleep(delay_us);
    kill(out.pid, SIGKILL);
    int status = 0;
    waitpid(out.pid, &status, 0);
    close(done[0]);
    out.killed = WIFSIGNALED(status);
    return out;
}

}  // namespace testsupport
