// Replay exports: slot replays copied into the shared "replays" folder under readable names, and
// new file names for recordings from power-on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/bounded_file.h"
#include "state/replays/replay_identity.h"
#include "state/replays/replay_slots.h"
#include "state/savestates/savestate_slots.h"

namespace {

constexpr size_t kPathMax = 1024;

// The replay name as a file stem: middle dots become "-", other non-ASCII characters and the
// characters file systems refuse become "_".
std::string export_stem(const char* name) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    while (*p != 0 && out.size() < 96) {
        if (p[0] == 0xC2 && p[1] == 0xB7) {
            out += '-';
            p += 2;
        } else if (*p >= 0x80) {
            out += '_';
            ++p;
            while (*p >= 0x80 && *p <= 0xBF) ++p;
        } else {
            out += *p < 0x20 || std::strchr("<>:\"/\\|?*", *p) != nullptr ? '_' : char(*p);
            ++p;
        }
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    return out;
}

int create_exclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

bool copy_file(const char* from, int fd) {
    FILE* in = bounded_file_open(from, UINT64_MAX, nullptr);
    if (in == nullptr) return false;
    std::vector<char> block(64 * 1024);
    bool ok = true;
    size_t n;
    while (ok && (n = std::fread(block.data(), 1, block.size(), in)) > 0) {
        ok = ::write(fd, block.data(), n) == ssize_t(n);
    }
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    return ok;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int replay_host_export_dir(char* buffer, size_t size) {
    char folder[kPathMax], base[kPathMax];
    const char* root = savestate_root_dir();
    std::string dir = ".";
    if (root != nullptr && root[0] != '\0') {
        dir = root;
    } else if (replay_host_slot_base(folder, sizeof folder, base, sizeof base)) {
        dir = folder;
    }
    const int n = std::snprintf(buffer, size, "%s/replays", dir.c_str());
    return n > 0 && size_t(n) < size ? 1 : 0;
}

extern "C" int replay_session_export_slot(int slot, char* path, size_t size) {
    std::unique_ptr<ReplayFileInfo> info(new (std::nothrow) ReplayFileInfo);
    char source[kPathMax], dir[kPathMax];
    if (!info) return 0;
    const std::string stem = read_slot_replay(slot, info.get(), source) ? export_stem(info->name) : std::string();
    if (!replay_session_slot_path(slot, source, sizeof source)) return 0;
    if (!replay_host_export_dir(dir, sizeof dir) || dir[0] == '\0') return 0;
    if (::mkdir(dir, 0755) != 0 && errno != EEXIST) return 0;
    std::string head = std::string(dir) + "/";
    if (!stem.empty()) {
        head += stem;
    } else {
        char when[32] = {};
        const time_t now = std::time(nullptr);
        struct tm local = {};
        if (localtime_r(&now, &local) != nullptr) std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
        head += std::string(replay_host_disc_serial()) + "-" + when;
    }
    std::string target = head + ".psxrpl";
    int fd = create_exclusive(target);
    for (int i = 1; fd < 0 && i <= 99; ++i) {
        target = head + "-" + std::to_string(i) + ".psxrpl";
        fd = create_exclusive(target);
    }
    if (fd < 0) return 0;
    const bool copied = copy_file(source, fd);
    if (::close(fd) != 0 || !copied || target.size() >= size) {
        ::unlink(target.c_str());
        return 0;
    }
    std::memcpy(path, target.c_str(), target.size() + 1);
    return 1;
}

extern "C" int replay_session_boot_path(const char* folder, const char* name, time_t when, char* path, size_t size) {
    std::string clean;
    for (const char* p = name != nullptr ? name : ""; *p != '\0' && clean.size() < 48; ++p) {
        const char c = *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          (c == '.' && !clean.empty());
        if (keep) {
            clean += c;
        } else if (!clean.empty() && clean.back() != '_') {
            clean += '_';
        }
    }
    while (!clean.empty() && (clean.back() == '_' || clean.back() == '.')) clean.pop_back();
    if (clean.empty()) clean = "replay";
    if (folder == nullptr || folder[0] == '\0') return 0;
    char stamp[32] = {};
    struct tm utc = {};
    if (gmtime_r(&when, &utc) == nullptr) return 0;
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    for (int i = 1; i <= 99; ++i) {
        const std::string suffix = i == 1 ? "" : "-" + std::to_string(i);
        const std::string candidate = std::string(folder) + "/" + clean + "-boot-" + stamp + suffix + ".psxrpl";
        if (candidate.size() >= size || candidate.size() >= kPathMax) return 0;
        char partial[kPathMax];
        const bool partial_exists =
            replay_session_partial_path(candidate.c_str(), partial, sizeof partial) && exists(partial);
        if (!exists(candidate) && !partial_exists) {
            std::memcpy(path, candidate.c_str(), candidate.size() + 1);
            return 1;
        }
    }
    return 0;
}
