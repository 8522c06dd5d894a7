#include "runtime/folder_write_check.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "runtime/atomic_write.h"
#include "runtime/path_trust.h"

int folder_write_error(const std::string& folder) {
    if (const int code = path_make_folders(folder); code != 0) return code;
    std::string name;
    const int fd = open_fresh_temporary((folder + "/.psxzorv-write-check").c_str(), 0600, &name);
    if (fd < 0) return errno != 0 ? errno : EIO;
    ::close(fd);
    std::remove(name.c_str());
    return 0;
}
