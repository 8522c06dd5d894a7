// The running program's own file: argv[0] when it names a path, else the executable being run.
#include "runtime/program_file.h"

#include <unistd.h>

#include <climits>
#include <cstring>

std::string program_file_from_argv(const char* argv0) {
    if (argv0 != nullptr && std::strchr(argv0, '/') != nullptr) return argv0;
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}
