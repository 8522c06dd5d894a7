// The rule for files found by a fixed name, and their bounded reader.
#include "runtime/found_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/bounded_file.h"
#include "runtime/path_trust.h"

namespace {

std::string joined(const std::string& folder, const std::string& relative) {
    if (folder.empty()) return relative;
    return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string found_file_problem(const std::string& start, const std::string& folder, const std::string& relative,
                               uid_t user) {
    if (std::string why = path_trust_problem_below(folder, relative, user); !why.empty()) return why;
    // The folders climbed through: from `start`'s parent up to, not including, `folder`. A folder
    // anyone can write there could hold a link in place of the next one up.
    const std::string top = without_trailing_slashes(folder);
    std::string below = without_trailing_slashes(start);
    if (below.size() <= top.size() || below.compare(0, top.size(), top) != 0) return {};
    if (top != "/" && below[top.size()] != '/') return {};
    for (size_t slash = below.rfind('/'); slash != std::string::npos && slash > top.size(); slash = below.rfind('/')) {
        below.resize(slash);
        struct stat st;
        if (stat(below.c_str(), &st) != 0) return "cannot examine " + below + ": " + std::strerror(errno);
        if (std::string why = path_trust_problem(below, st, user, true); !why.empty()) return why;
    }
    return {};
}

void found_file_pass_over(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "psxzorv: passing over %s: %s\n", path.c_str(), why.c_str());
}

bool found_file_read_text(const std::string& start, const std::string& folder, const std::string& relative,
                          uint64_t limit, std::string* text) {
    text->clear();
    const std::string path = joined(folder, relative);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (std::string why = found_file_problem(start, folder, relative, path_trust_user()); !why.empty()) {
        found_file_pass_over(path, why);
        return false;
    }
    std::string reason;
    if (bounded_file_read_text(path, limit, text, &reason)) return true;
    found_file_pass_over(path, reason);
    return false;
}
