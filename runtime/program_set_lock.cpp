// Program-set lock: an exclusive flock on "<folder>/.program-set.lock", held until the process ends.
#include "runtime/program_set_lock.h"
#include "runtime/path_trust.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

enum { LOCK_PATH_BYTES = 1200, FOLDER_MAX_CHARS = 1180 };

static int s_lock = -1;
static char s_lock_path[LOCK_PATH_BYTES];

extern "C" int psx_program_set_lock_acquire(const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return -1;
    const size_t n = std::strlen(folder);
    if (n > FOLDER_MAX_CHARS) return -1;
    const char last = folder[n - 1];
    const char* sep = (last == '/' || last == '\\') ? "" : "/";
    char path[LOCK_PATH_BYTES];
    std::snprintf(path, sizeof path, "%s%s%s", folder, sep, ".program-set.lock");
    // Only the folder this process locked counts as held; another folder is not protected by it.
    if (s_lock >= 0) return std::strcmp(path, s_lock_path) == 0 ? 1 : -1;
    int fd = path_create_descriptor(path, O_RDWR);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        s_lock = fd;
        std::memcpy(s_lock_path, path, sizeof path);
        return 1;
    }
    const int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? 0 : -1;
}

extern "C" void psx_program_set_lock_reset_for_test(void) {
    if (s_lock >= 0) close(s_lock);
    s_lock = -1;
    s_lock_path[0] = '\0';
}
