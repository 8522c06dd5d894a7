// A folder made read-only as a read-only mount makes it: every write below it fails with EROFS,
// for root too (file modes do not bind root, a read-only mount does).
#pragma once

#include <string>

namespace testsupport {

// Binds `folder` over itself read-only while alive and takes the mount away after. mounted() is
// false when the process may not mount (not root, or no mount namespace rights): the caller skips.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const std::string& folder);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

}  // namespace testsupport
