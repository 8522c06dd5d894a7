// File permission bits that bind even root: a write run in a child, or the calling thread for a while.
#pragma once

#include <string>

namespace testsupport {

// The exit code of `write(path)` run in a child that drops the permission-override capabilities,
// so a file the bits keep from it stays out of reach when the tests run as root; 2 when the child
// could not drop them, -1 when it did not run or exit normally.
int bound_by_permissions(const std::string& path, int (*write)(const char* path));

// Drops the calling thread's permission-override capabilities while alive (and gives them back
// after), so that the permission bits bind this thread even as root. active() is false when they
// could not be dropped.
class PermissionBoundScope {
public:
    PermissionBoundScope();
    ~PermissionBoundScope();
    PermissionBoundScope(const PermissionBoundScope&) = delete;
    PermissionBoundScope& operator=(const PermissionBoundScope&) = delete;
    bool active() const { return active_; }

private:
    unsigned saved_[6] = {};  // the two capability words: effective, permitted, inheritable
    bool active_ = false;
};

}  // namespace testsupport
