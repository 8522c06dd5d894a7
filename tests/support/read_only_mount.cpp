#include "support/read_only_mount.h"

#include <sys/mount.h>

namespace testsupport {

ReadOnlyMount::ReadOnlyMount(const std::string& folder) : folder_(folder) {
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    // A bind mount takes the read-only flag only on a remount of itself.
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        umount2(folder.c_str(), MNT_DETACH);
        return;
    }
    mounted_ = true;
}

ReadOnlyMount::~ReadOnlyMount() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace testsupport
