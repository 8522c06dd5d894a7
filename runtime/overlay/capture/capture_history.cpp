// The durable capture history, guarded by its own lock: writer threads and the emulation thread
// append to it after their commits.
#include "runtime/overlay/capture/capture_history.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "runtime/atomic_write.h"
#include "runtime/coherence/overlay_capture.h"
#include "runtime/overlay/capture/capture_file.h"
#include "runtime/path_trust.h"

namespace {

std::mutex s_lock;
bool s_enabled = false;
std::string s_game = "UNKNOWN";
std::string s_immutable;
std::string s_addendum;
std::string s_session;
uint32_t s_sequence = 0;
uint64_t s_last_hash = 0;
bool s_last_valid = false;

std::string sanitised(const char* game) {
    if (game == nullptr || *game == '\0') return "UNKNOWN";
    std::string out;
    for (const char* p = game; *p != '\0' && out.size() < 63; ++p) {
        const char c = *p;
        out += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ? c : '_';
    }
    return out;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04X", unsigned(static_cast<unsigned char>(c)));
            out += u;
        } else {
            out += c;
        }
    }
    return out;
}

// Appends one line, after a newline when the file does not end with one; synced.
bool append_line(const std::string& line) {
    FILE* check = std::fopen(s_addendum.c_str(), "rb");
    bool needs_newline = false;
    if (check != nullptr) {
        if (std::fseek(check, -1, SEEK_END) == 0) needs_newline = std::fgetc(check) != '\n';
        std::fclose(check);
    }
    FILE* f = path_create_file(s_addendum.c_str(), "ab");
    if (f == nullptr) return false;
    bool ok = (!needs_newline || std::fputc('\n', f) != EOF) && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    ok = file_flush_to_disk(f) == 1 && ok;
    return std::fclose(f) == 0 && ok;
}

std::string line_head(int version, uint64_t hash, const char* reason) {
    char head[512];
    std::snprintf(head, sizeof head,
                  "{\"schema\":\"psxzorv overlay capture addendum v%d\",\"game\":\"%s\",\"session\":\"%s\",\"sequence\":%u,"
                  "\"reason\":\"%s\",\"fnv64\":\"%016llX\",",
                  version, s_game.c_str(), s_session.c_str(), unsigned(s_sequence), reason, (unsigned long long)hash);
    return head;
}

}  // namespace

bool capture_history_compact(const std::string& path, std::string* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out->clear();
    bool in_string = false;
    bool escape = false;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (in_string) {
            *out += char(c);
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
            *out += char(c);
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
            *out += char(c);
        }
    }
    const bool ok = !std::ferror(f) && !in_string;
    std::fclose(f);
    return ok;
}

extern "C" void overlay_capture_configure_history(int enabled, const char* immutable_folder, const char* game) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_immutable.clear();
    s_enabled = enabled != 0;
    s_sequence = 0;
    s_last_hash = 0;
    s_last_valid = false;
    s_game = sanitised(game);
    if (immutable_folder != nullptr && *immutable_folder != '\0') s_immutable = std::string(immutable_folder).substr(0, 599);
    const std::string path = capture_file_path();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, std::min<size_t>(slash, 511));
    s_addendum = folder + "/overlay_captures.addendum.jsonl";
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    s_session = std::string(stamp) + "-p" + std::to_string(getpid());
    if (s_enabled) {
        std::printf("psxzorv: durable overlay capture history enabled (%s%s%s)\n", s_addendum.c_str(),
                    s_immutable.empty() ? "" : "; immutable dir=", s_immutable.c_str());
    }
}

void capture_history_after_commit(const std::string& store_file, uint64_t hash, const char* reason) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_enabled || (s_last_valid && s_last_hash == hash)) return;
    ++s_sequence;
    bool record = true;
    std::string line;
    if (!s_immutable.empty()) {
        char name[160];
        std::snprintf(name, sizeof name, "/%s_%s_%04u_%016llX.json", s_game.c_str(), s_session.c_str(), unsigned(s_sequence),
                      (unsigned long long)hash);
        const std::string copy = s_immutable + name;
        const std::string temporary = copy + ".tmp-p" + std::to_string(getpid());
        FILE* in = std::fopen(store_file.c_str(), "rb");
        FILE* out = in != nullptr ? path_create_file(temporary.c_str(), "wbx") : nullptr;
        bool copied = out != nullptr;
        char buffer[8192];
        for (size_t n; copied && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) copied = std::fwrite(buffer, 1, n, out) == n;
        copied = copied && !std::ferror(in) && file_flush_to_disk(out) == 1;
        if (out != nullptr && std::fclose(out) != 0) copied = false;
        if (in != nullptr) std::fclose(in);
        copied = copied && std::rename(temporary.c_str(), copy.c_str()) == 0;
        if (copied) {
            line = line_head(2, hash, reason) + "\"snapshot\":\"" + escaped(copy) + "\"}\n";
        } else {
            std::remove(temporary.c_str());
            std::printf("psxzorv: failed to persist overlay capture snapshot %s\n", copy.c_str());
            record = false;
        }
    }
    if (line.empty()) {
        std::string compact;
        if (!capture_history_compact(store_file, &compact)) {
            std::printf("psxzorv: failed to append overlay capture history %s\n", s_addendum.c_str());
            return;
        }
        line = line_head(1, hash, reason) + "\"captures\":" + compact + "}\n";
    }
    if (!append_line(line)) {
        std::printf("psxzorv: failed to append overlay capture history %s\n", s_addendum.c_str());
        return;
    }
    if (record) {
        s_last_hash = hash;
        s_last_valid = true;
    }
}
