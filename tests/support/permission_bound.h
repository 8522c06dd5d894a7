// File permission bits that bind even root (a write run in a child, or the calling thread for a
// while), and a path with no permission bits for a while.
#pragma once

#include <string>

namespace testsupport {

// The exit code of `write(path)` run in a child that drops the permission-override capabilities,
// so a file the bits keep from it stays out of reach when the tests run as root; 2 when the child
// could not drop them, -1 when it did not run or exit normally.
int bound_by_permissions(const std::string& path, int (*write)(const char* path));

// Drops the permission-override capabilities of the calling thread only (other threads keep
// theirs) while alive, and gives them back after, so that the permission bits bind this thread even as root. Made and destroyed on the same
// thread. active() is false when they could not be dropped; a failed give-back is a test failure.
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

// Takes every permission bit off `path` while alive, then puts its mode back (so that the scratch
// folder holding it can be removed even when the test stopped early). locked() is false when the
// mode could not be read or changed.
class ScopedNoPermissions {
public:
    explicit ScopedNoPermissions(const std::string& path);
    ~ScopedNoPermissions();
    ScopedNoPermissions(const ScopedNoPermissions&) = delete;
    ScopedNoPermissions& operator=(const ScopedNoPermissions&) = delete;
    bool locked() const { return locked_; }

private:
    std::string path_;
    unsigned mode_ = 0;
    bool locked_ = false;
};

}  // namespace testsupport
