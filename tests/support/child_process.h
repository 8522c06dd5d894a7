// Runs a program as a child process and collects what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
    int status = -1;   // exit status; -1 when it could not start or did not exit normally
    std::string out;   // standard output
    std::string err;   // standard error (empty when merged into `out`)
};

// Runs argv[0] (searched on PATH when it holds no slash) with the arguments, no shell, and waits
// for it. With `merge_err` the standard error goes into `out` in the order it was written.
ChildResult run_child(const std::vector<std::string>& argv, bool merge_err = false);

// A process id that no process holds: a child that has ended and been reaped.
pid_t ended_pid();

}  // namespace testsupport
