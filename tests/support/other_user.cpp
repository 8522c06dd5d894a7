// A second account for tests, added with useradd and removed with userdel.
#include "support/other_user.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

OtherUser::OtherUser() {
    if (geteuid() != 0) {
        reason_ = "only root can add a second user";
        return;
    }
    if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        reason_ = "useradd or setpriv is not installed";
        return;
    }
    name_ = "psxzorv" + std::to_string(getpid());
    ChildResult added;
    // Test binaries run side by side: another one may hold the account files' lock for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        added = run_child({"/usr/sbin/useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", "--user-group", name_},
                          true);
        if (added.status == 0 || added.out.find("lock") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const passwd* entry = added.status == 0 ? getpwnam(name_.c_str()) : nullptr;
    if (entry == nullptr) {
        reason_ = "useradd could not add " + name_ + ": " + added.out;
        return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    made_ = true;
}

OtherUser::~OtherUser() {
    if (!made_) return;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const ChildResult removed = run_child({"/usr/sbin/userdel", name_}, true);
        if (removed.status == 0 || removed.out.find("lock") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ChildResult OtherUser::run(const std::vector<std::string>& argv) const {
    std::vector<std::string> as_user = {"/usr/bin/setpriv", "--reuid", std::to_string(uid_), "--regid",
                                        std::to_string(gid_), "--clear-groups", "--"};
    as_user.insert(as_user.end(), argv.begin(), argv.end());
    return run_child(as_user, true);
}

}  // namespace testsupport
