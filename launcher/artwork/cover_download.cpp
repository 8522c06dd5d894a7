// Cover art download. curl runs as a child without a shell, limited to HTTPS (also on redirects)
// and to 20 seconds; its answer becomes the cover only when it is a whole picture of a sensible size,
// renamed into place from its ".part" file.
#include "launcher/artwork/cover_download.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/env_switch.h"
#include "runtime/path_trust.h"

extern char** environ;

namespace {

constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kBaseUrl = "https://raw.githubusercontent.com/xlenore/psx-covers/main/covers/default/";
constexpr long kMinFile = 1024;
constexpr long kMaxFile = 8388608;

struct CoverJob {
    char serials[4][16];
    int count;
    char destination[1025];
    LauncherCoverFetchFn fetcher;
    void* user;
    char serial[16];
    int result;
    int state;  // 0 idle, 1 running, 2 finished
    bool finished;
};

std::mutex g_cover_lock;
CoverJob g_cover_job;

bool upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool read_file(const char* path, std::string* data) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        data->append(buffer, n);
        if (data->size() > static_cast<size_t>(kMaxFile)) break;
    }
    std::fclose(f);
    return true;
}

// The frame size of a JPEG from its markers; false for anything but a baseline, extended or
// progressive frame.
bool cover_jpeg_size(const unsigned char* p, size_t size, int* w, int* h) {
    size_t at = 2;
    for (int markers = 0; markers < 4096; ++markers) {
        if (at + 2 > size || p[at] != 0xFF) return false;
        const unsigned char m = p[at + 1];
        if (m == 0x00 || m == 0xD8 || m == 0xD9 || m == 0xDA) return false;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            at += 2;
            continue;
        }
        if (m == 0xFF) {
            at += 1;
            continue;
        }
        if (at + 4 > size) return false;
        const size_t length = be16(p + at + 2);
        if (length < 2 || at + 2 + length > size) return false;
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            if (length < 8) return false;
            const unsigned char* f = p + at + 4;
            const int components = f[5];
            if (components < 1 || components > 4 || length != static_cast<size_t>(8 + 3 * components)) return false;
            *h = static_cast<int>(be16(f + 1));
            *w = static_cast<int>(be16(f + 3));
            return true;
        }
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return false;
        at += 2 + length;
    }
    return false;
}

bool url_text_ok(const char* url) {
    if (url == nullptr || std::strncmp(url, "https://", 8) != 0 || url[8] == '\0' || std::strlen(url) >= 160) return false;
    // Letters, digits, "-", ".", "/" and "_"; a port (":" and digits) only ends the host name.
    bool in_host = true;
    for (const char* c = url + 8; *c != '\0'; ++c) {
        if (*c == '/') in_host = false;
        if (*c == ':' && in_host && digit(c[1])) {
            while (digit(c[1])) ++c;
            if (c[1] != '/') return false;
            continue;
        }
        const bool ok = (*c >= 'a' && *c <= 'z') || upper_letter(*c) || digit(*c) || *c == '-' || *c == '.' ||
                        *c == '/' || *c == '_';
        if (!ok) return false;
    }
    return true;
}

bool valid_destination(const char* d, size_t limit) { return d != nullptr && d[0] != '\0' && std::strlen(d) <= limit; }

void cover_thread_main() {
    char serials[4][16];
    const char* candidates[4];
    int count;
    std::string destination;
    LauncherCoverFetchFn fetcher;
    void* user;
    {
        const std::lock_guard<std::mutex> lock(g_cover_lock);
        std::memcpy(serials, g_cover_job.serials, sizeof serials);
        count = g_cover_job.count;
        destination = g_cover_job.destination;
        fetcher = g_cover_job.fetcher;
        user = g_cover_job.user;
    }
    for (int i = 0; i < count; ++i) candidates[i] = serials[i];
    char serial[16] = "";
    const int result = launcher_cover_fetch_sync(candidates, count, destination.c_str(), fetcher, user, serial);
    const std::lock_guard<std::mutex> lock(g_cover_lock);
    g_cover_job.result = result;
    std::memcpy(g_cover_job.serial, serial, sizeof serial);
    g_cover_job.state = 2;
    g_cover_job.finished = true;
}

}  // namespace

const char* launcher_cover_base_url() {
    // Another address may stand in for the collection; the fetcher still takes HTTPS only.
    const char* custom = env_switch_text("PSXZORV_COVER_BASE_URL");
    return custom != nullptr && custom[0] != '\0' ? custom : kBaseUrl;
}

extern "C" int launcher_cover_serial(const char* text, char out[16]) {
    if (out != nullptr) out[0] = '\0';
    if (text == nullptr || out == nullptr) return 0;
    char letters[4];
    for (int i = 0; i < 4; ++i) {
        const char c = text[i];
        if (!((c >= 'a' && c <= 'z') || upper_letter(c))) return 0;
        letters[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const char* p = text + 4;
    if (*p == '_' || *p == '-') ++p;
    char digits[5];
    for (int i = 0; i < 5; ++i) {
        if (!digit(*p)) return 0;
        digits[i] = *p++;
        if (i == 2 && *p == '.') ++p;
    }
    if (*p != '\0') return 0;
    std::snprintf(out, 16, "%.4s-%.5s", letters, digits);
    return 1;
}

extern "C" int launcher_cover_url(const char* text, char* out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    char serial[16];
    if (!launcher_cover_serial(text, serial)) return 0;
    const std::string url = std::string(launcher_cover_base_url()) + serial + ".jpg";
    if (url.size() > 159 || url.size() >= size) return 0;
    std::memcpy(out, url.c_str(), url.size() + 1);
    return 1;
}

extern "C" int launcher_cover_check_file(const char* path, int* width, int* height) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    struct stat st {};
    if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kMinFile ||
        st.st_size > kMaxFile) {
        return 0;
    }
    std::string data;
    if (!read_file(path, &data) || data.size() != static_cast<size_t>(st.st_size)) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
    int w = 0, h = 0;
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(p, kPng, 8) == 0) {
        if (be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return 0;
        const uint32_t pw = be32(p + 16), ph = be32(p + 20);
        if (pw > 4096 || ph > 4096) return 0;
        w = static_cast<int>(pw);
        h = static_cast<int>(ph);
    } else if (p[0] == 0xFF && p[1] == 0xD8) {
        if (!cover_jpeg_size(p, data.size(), &w, &h)) return 0;
    } else {
        return 0;
    }
    if (w < 64 || w > 4096 || h < 64 || h > 4096) return 0;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return 1;
}

extern "C" int launcher_cover_tool_available(void) {
    struct stat st {};
    return stat(kCurl, &st) == 0 && S_ISREG(st.st_mode) && access(kCurl, X_OK) == 0 ? 1 : 0;
}

extern "C" int launcher_cover_fetch_curl(void*, const char* url, const char* destination) {
    if (launcher_cover_tool_available() == 0) return 3;
    if (!url_text_ok(url) || destination == nullptr || destination[0] == '\0' || std::strlen(destination) >= 1040) {
        return 2;
    }
    std::remove(destination);
    const std::string code_path = std::string(destination) + ".code";
    // Opened here, where a link or a FIFO planted under the name is refused without waiting.
    const int code_fd = path_create_descriptor(code_path.c_str(), O_WRONLY | O_TRUNC);
    if (code_fd < 0) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, code_fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"curl", "-s", "-S", "-L", "--max-time", "20", "--proto", "=https", "--proto-redir", "=https",
                          "-o", destination, "-w", "%{http_code}", url, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kCurl, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(code_fd);
    bool ran = false;
    if (spawned == 0) {
        int status = 0;
        bool reaped = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!reaped) {
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                reaped = true;
            } else if (r < 0 && errno != EINTR) {
                break;
            } else if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                status = -1;
                reaped = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ran = reaped && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    char code[9] = {};
    FILE* f = std::fopen(code_path.c_str(), "rb");
    size_t n = 0;
    if (f != nullptr) {
        n = std::fread(code, 1, 8, f);
        std::fclose(f);
    }
    if (n >= 3 && digit(code[0]) && digit(code[1]) && digit(code[2]) && !(n > 3 && digit(code[3]))) {
        std::remove(code_path.c_str());
        const int http = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
        if (ran && http == 200) return 0;
        std::remove(destination);
        return ran && http == 404 ? 1 : 2;
    }
    std::remove(code_path.c_str());
    std::remove(destination);
    return 2;
}

extern "C" int launcher_cover_fetch_sync(const char* const* candidates, int count, const char* destination,
                                         LauncherCoverFetchFn fetcher, void* user, char* serial_out) {
    if (serial_out != nullptr) serial_out[0] = '\0';
    if (!valid_destination(destination, 1024)) return 8;
    if (candidates == nullptr || count < 1) return 6;
    if (fetcher == nullptr) fetcher = launcher_cover_fetch_curl;
    const std::string part = std::string(destination) + ".part";
    char tried[64][16];
    int tried_count = 0, attempts = 0;
    bool not_picture = false, failed = false, no_curl = false;
    for (int i = 0; i < count && !no_curl; ++i) {
        char serial[16];
        char url[160];
        if (!launcher_cover_serial(candidates[i], serial)) continue;
        bool seen = false;
        for (int k = 0; k < tried_count; ++k) seen = seen || std::strcmp(tried[k], serial) == 0;
        if (seen) continue;
        if (tried_count < 64) std::memcpy(tried[tried_count++], serial, sizeof serial);
        if (!launcher_cover_url(serial, url, sizeof url)) continue;
        std::remove(part.c_str());
        const int r = fetcher(user, url, part.c_str());
        ++attempts;
        if (r == 3) {
            no_curl = true;
        } else if (r == 2) {
            failed = true;
        } else if (r == 0) {
            if (launcher_cover_check_file(part.c_str(), nullptr, nullptr) != 0) {
                if (std::rename(part.c_str(), destination) != 0) {
                    std::remove(destination);
                    if (std::rename(part.c_str(), destination) != 0) {
                        std::remove(part.c_str());
                        return 8;
                    }
                }
                if (serial_out != nullptr) std::memcpy(serial_out, serial, sizeof serial);
                return 2;
            }
            not_picture = true;
        }
        std::remove(part.c_str());
    }
    if (attempts == 0) return 6;
    if (not_picture) return 5;
    if (failed) return 4;
    if (no_curl) return 7;
    return 3;
}

extern "C" int launcher_cover_job_start(const char* const* candidates, int count, const char* destination,
                                        LauncherCoverFetchFn fetcher, void* user) {
    if (!valid_destination(destination, 1024)) return 0;
    {
        const std::lock_guard<std::mutex> lock(g_cover_lock);
        if (g_cover_job.state == 1) return 0;
        CoverJob& j = g_cover_job;
        j.count = 0;
        for (int i = 0; candidates != nullptr && i < count && j.count < 4; ++i) {
            char serial[16];
            if (!launcher_cover_serial(candidates[i], serial)) continue;
            bool seen = false;
            for (int k = 0; k < j.count; ++k) seen = seen || std::strcmp(j.serials[k], serial) == 0;
            if (!seen) std::memcpy(j.serials[j.count++], serial, sizeof serial);
        }
        std::snprintf(j.destination, sizeof j.destination, "%s", destination);
        j.fetcher = fetcher != nullptr ? fetcher : launcher_cover_fetch_curl;
        j.user = user;
        j.serial[0] = '\0';
        j.finished = false;
        j.state = 1;
    }
    try {
        std::thread(cover_thread_main).detach();
    } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(g_cover_lock);
        g_cover_job.state = 0;
        return 0;
    }
    return 1;
}

extern "C" int launcher_cover_job_poll(char* serial_out) {
    const std::lock_guard<std::mutex> lock(g_cover_lock);
    if (g_cover_job.state != 2) return g_cover_job.state;
    if (serial_out != nullptr) std::memcpy(serial_out, g_cover_job.serial, 16);
    return g_cover_job.result;
}

extern "C" int launcher_cover_job_take_finished(void) {
    const std::lock_guard<std::mutex> lock(g_cover_lock);
    const bool finished = g_cover_job.finished;
    g_cover_job.finished = false;
    return finished ? 1 : 0;
}

extern "C" const char* launcher_cover_state_text(int code) {
    switch (code) {
        case 1: return "Fetching the cover...";
        case 2: return "Cover saved.";
        case 3: return "No cover for this disc at the source.";
        case 4: return "The cover could not be fetched (no network?).";
        case 5: return "The file that came back is not a picture.";
        case 6: return "This disc has no serial to look up.";
        case 7: return "This system has no curl to fetch the cover with.";
        case 8: return "The cover could not be saved in the game folder.";
        default: return "";
    }
}
