// The report folder of the run and the warnings about folders other users can write.
#include "frontend/startup/reports/report_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/folders.h"
#include "runtime/path_trust.h"
#include "runtime/report_folder.h"

namespace {

// Why another user could write in `folder` (it is theirs, or its group or everyone may write it);
// empty when only the user, or root, can.
std::string others_can_write(const std::string& folder, bool root_may_own) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return {};
    return path_trust_problem(folder, st, path_trust_user(), root_may_own);
}

}  // namespace

void settle_report_folder(const char* argv0) {
    const std::string data = user_dir_from_argv(argv0).string();
    if (const std::string why = others_can_write(data, true); !why.empty()) {
        std::fprintf(stderr,
                     "psxzorv: warning: the data folder is not safe: %s, so another user can change the settings, "
                     "memory cards and save states kept there\n",
                     why.c_str());
    }
    char working[PATH_MAX];
    if (getcwd(working, sizeof working) == nullptr) return;
    // A root-owned working folder is not the user's either: there the reports could not be written.
    const std::string why = others_can_write(working, false);
    if (why.empty()) {
        report_folder_set(nullptr);
        return;
    }
    report_folder_set(data.c_str());
    std::fprintf(stderr, "psxzorv: warning: the working folder is not safe: %s; the run's reports go to %s\n",
                 why.c_str(), data.c_str());
}
