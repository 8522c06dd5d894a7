// A second account for tests of what another user's files may make the product do: added with
// useradd for the life of the object and removed with userdel. Only root can add one; where none
// could be made, `reason()` says why.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace testsupport {

class OtherUser {
public:
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool made() const { return made_; }
    // Why no account was made; empty when one was.
    const std::string& reason() const { return reason_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // Runs `argv` as this user, without the caller's groups: what it creates is this user's own.
    ChildResult run(const std::vector<std::string>& argv) const;

private:
    std::string name_;
    std::string reason_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
};

}  // namespace testsupport
