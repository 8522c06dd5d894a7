// Runs code under test in a forked child with a time limit, so a reader that would wait for ever
// (on a FIFO, or reading /dev/zero) fails its test instead of hanging the suite.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

struct BoundedRun {
    bool finished = false;  // the child ended by itself within the limit
    int code = -1;          // its exit code: what `body` returned (0 to 255)
    std::string output;     // what it wrote to standard output and standard error, in order
};

// Forks; the child runs `body` and exits with its result, or is killed after `seconds` (and fails
// to allocate past 2 GiB of data).
BoundedRun run_bounded(const std::function<int()>& body, int seconds = 20);

}  // namespace testsupport
