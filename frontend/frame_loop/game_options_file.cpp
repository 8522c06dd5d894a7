// Game options kept across runs: guest-RAM option values remembered in a small name=value file.
#include "frontend/frame_loop/game_options_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/atomic_write.h"
#include "runtime/memory/memory.h"

namespace {

constexpr int kMaxFields = 32;
constexpr size_t kMaxPath = 1023;
constexpr size_t kMaxName = 31;
constexpr int kFormatVersion = 1;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
// Far more than 32 settings and the player's notes need; a larger file is not read.
constexpr size_t kMaxFileBytes = 1u << 20;
const char kHeader[] = "# Persistent game options (issue #5). Written by the runtime on exit.";

struct Field {
    char name[kMaxName + 1];
    uint32_t address;
    int32_t size;
    int32_t minimum;
    int32_t maximum;
    uint32_t loaded_value;
    bool loaded;
    bool stored;  // the game asked for its value this run
};

struct Status {
    int have_file;
    int fopen;
    int matched;
    int rejected;
    int version_rejected;
    int unreadable;  // there is a file, but not one to read or replace
};

char s_path[kMaxPath + 1];
Field s_fields[kMaxFields];
int s_count;
Status s_status;
// The file's lines as read (without their line feeds), rewritten in place at exit.
std::vector<std::string> s_lines;

// One line of the file: a comment or blank line, a name=value setting, or neither.
struct Line {
    enum Kind { kSkipped, kSetting, kMalformed } kind;
    std::string key;
    const char* value_text;
};

Line classify(const std::string& line) {
    if (line.empty() || line[0] == '#' || line[0] == '\r') return {Line::kSkipped, {}, nullptr};
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return {Line::kMalformed, {}, nullptr};
    return {Line::kSetting, line.substr(0, equals), line.c_str() + equals + 1};
}

// A number as strtol reads it in base 0, followed by nothing but blanks or a "#" comment.
bool parse_value(const char* text, long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text, &end, 0);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    return *end == '\0' || *end == '#';
}

int field_named(const std::string& key) {
    for (int i = 0; i < s_count; ++i) {
        if (key == s_fields[i].name) return i;
    }
    return -1;
}

// The whole file, when it is a regular file of at most kMaxFileBytes; else false with the reason
// (empty when there is no file).
bool read_whole(std::string* text, std::string* reason) {
    const int fd = ::open(s_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) *reason = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = "it is not a regular file";
    } else if (uint64_t(st.st_size) > kMaxFileBytes) {
        *reason = "it is larger than 1 MiB";
    } else {
        char buffer[16384];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text->size() <= kMaxFileBytes) text->append(buffer, size_t(n));
        if (n < 0) *reason = std::strerror(errno);
        if (text->size() > kMaxFileBytes) *reason = "it is larger than 1 MiB";
    }
    ::close(fd);
    return reason->empty();
}

void read_file() {
    std::string text;
    std::string reason;
    if (!read_whole(&text, &reason)) {
        if (!reason.empty()) {
            s_status.unreadable = 1;
            std::fprintf(stderr, "psxzorv: game options file %s ignored and left as it is: %s\n", s_path,
                         reason.c_str());
        }
        return;
    }
    s_status.fopen = 1;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        s_lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    int ignored = 0;
    size_t first_ignored = 0;
    std::string why;
    auto ignore = [&](size_t number, std::string reason_text) {
        if (ignored++ == 0) first_ignored = number, why = std::move(reason_text);
    };
    for (size_t n = 0; n < s_lines.size(); ++n) {
        const Line line = classify(s_lines[n]);
        if (line.kind == Line::kSkipped) continue;
        if (line.kind == Line::kMalformed) {
            ignore(n + 1, "not a name=value setting");
            continue;
        }
        long value = 0;
        const int field = field_named(line.key);
        if (!parse_value(line.value_text, &value)) {
            if (field >= 0 || line.key == "format_version") ignore(n + 1, "the value of " + line.key + " is not a number");
            continue;
        }
        if (line.key == "format_version") {
            if (value > kFormatVersion) {
                s_status.version_rejected = 1;
                std::fprintf(stderr,
                             "psxzorv: game options file %s is of a newer format (format_version=%ld); it is not "
                             "used and left as it is\n",
                             s_path, value);
                return;
            }
            continue;
        }
        if (field < 0) continue;  // a setting of another version: kept as it is
        Field& f = s_fields[field];
        if (int64_t(value) < int64_t(f.minimum) || int64_t(value) > int64_t(f.maximum)) {
            ++s_status.rejected;
            ignore(n + 1, line.key + "=" + std::to_string(value) + " is outside " + std::to_string(f.minimum) +
                              ".." + std::to_string(f.maximum));
        } else {
            f.loaded_value = uint32_t(value);
            f.loaded = true;
            ++s_status.matched;
        }
    }
    s_status.have_file = s_status.matched > 0 ? 1 : 0;
    if (ignored > 0) {
        std::fprintf(stderr, "psxzorv: game options file %s: %d line(s) not used; line %zu: %s\n", s_path, ignored,
                     first_ignored, why.c_str());
    }
}

uint32_t current_value(const Field& f) {
    uint32_t value = 0;
    for (int i = 0; i < f.size; ++i) value |= (psx_read_byte(f.address + uint32_t(i)) & 0xFFu) << (8 * i);
    return value;
}

std::string setting(const Field& f, uint32_t value) { return std::string(f.name) + "=" + std::to_string(value); }

// The file as it is written at exit: the lines read, in their order, with the fields the game set
// this run given their current values; comments, other settings and the values of fields the game
// left alone stay as they were. Fields the file lacks are added at the end.
std::string file_text(const uint32_t* values, const bool* set) {
    std::vector<std::string> out;
    const std::string& first = s_lines.empty() ? std::string() : s_lines[0];
    const size_t header_length = sizeof kHeader - 1;
    const bool has_header = first.compare(0, header_length, kHeader) == 0 &&
                            (first.size() == header_length || (first.size() == header_length + 1 && first.back() == '\r'));
    if (!has_header) out.push_back(kHeader);
    bool have_version = false;
    bool written[kMaxFields] = {};
    for (const std::string& text : s_lines) {
        const Line line = classify(text);
        if (line.kind == Line::kSetting && line.key == "format_version") {
            out.push_back("format_version=" + std::to_string(kFormatVersion));
            have_version = true;
            continue;
        }
        const int field = line.kind == Line::kSetting ? field_named(line.key) : -1;
        if (field >= 0 && set[field]) {
            out.push_back(setting(s_fields[field], values[field]));
        } else {
            out.push_back(text);
        }
        if (field >= 0) written[field] = true;
    }
    if (!have_version) out.insert(out.begin() + 1, "format_version=" + std::to_string(kFormatVersion));
    for (int i = 0; i < s_count; ++i) {
        if (!written[i]) out.push_back(setting(s_fields[i], values[i]));
    }
    std::string text;
    for (const std::string& line : out) text += line + "\n";
    return text;
}

}  // namespace

extern "C" void game_options_configure(const char* path, const uint32_t* addresses, const int32_t* sizes,
                                       const char* const* names, const int32_t* minimums, const int32_t* maximums,
                                       int count) {
    s_count = 0;
    if (path == nullptr || count <= 0) return;
    std::snprintf(s_path, sizeof s_path, "%s", path);
    s_count = count < kMaxFields ? count : kMaxFields;
    for (int i = 0; i < s_count; ++i) {
        Field& f = s_fields[i];
        f.address = addresses[i];
        f.size = sizes[i] == 2 ? 2 : 1;
        std::snprintf(f.name, sizeof f.name, "%s", names[i]);
        f.minimum = minimums ? minimums[i] : INT32_MIN;
        f.maximum = maximums ? maximums[i] : INT32_MAX;
    }
    s_status = Status{};
    s_lines.clear();
    for (int i = 0; i < s_count; ++i) s_fields[i].loaded_value = 0, s_fields[i].loaded = s_fields[i].stored = false;
    atomic_write_remove_stale_beside(s_path);
    read_file();
}

extern "C" uint32_t psx_game_option_store(uint32_t address, uint32_t value) {
    for (int i = 0; i < s_count; ++i) {
        Field& f = s_fields[i];
        if ((f.address & kPhysicalMask) != (address & kPhysicalMask)) continue;
        f.stored = true;
        return s_status.have_file && f.loaded ? f.loaded_value : value;
    }
    return value;
}

extern "C" int game_options_field_count(void) { return s_count; }

// Written through a temporary file and renamed, so a failed save keeps the old values. A file of
// a newer format is left alone: rewriting it in this format would lose what it holds. A field
// counts as set by the game when the game asked for its value, or when it is no longer 0 (guest
// RAM starts cleared); the others keep what the file held.
extern "C" void game_options_save_now(void) {
    if (s_count == 0 || s_status.version_rejected || s_status.unreadable) return;
    uint32_t values[kMaxFields];
    bool set[kMaxFields];
    bool any = false;
    for (int i = 0; i < s_count; ++i) {
        values[i] = current_value(s_fields[i]);
        set[i] = s_fields[i].stored || values[i] != 0;
        any = any || values[i] != 0;
    }
    if (!any && !s_status.have_file) return;
    const std::string text = file_text(values, set);
    std::string error;
    if (!psx::atomic_write_file(s_path, text, &error)) {
        std::fprintf(stderr, "psxzorv: game options not saved to %s: %s\n", s_path, error.c_str());
    }
}

extern "C" int game_options_debug_json(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    std::string path = s_path;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    int length = std::snprintf(buffer, size_t(size),
                               "{\"count\":%d,\"have_file\":%d,\"fopen\":%d,\"matched\":%d,\"rejected\":%d,"
                               "\"version_rejected\":%d,\"format_version\":%d,\"path\":\"%s\",\"fields\":[",
                               s_count, s_status.have_file, s_status.fopen, s_status.matched, s_status.rejected,
                               s_status.version_rejected, kFormatVersion, path.c_str());
    for (int i = 0; i < s_count && length < size; ++i) {
        const Field& f = s_fields[i];
        length += std::snprintf(buffer + length, size_t(size - length),
                                "%s{\"name\":\"%s\",\"addr\":\"0x%08X\",\"size\":%d,\"min\":%d,\"max\":%d,"
                                "\"loaded\":%u,\"valid\":%d,\"cur\":%u}",
                                i ? "," : "", f.name, f.address, f.size, f.minimum, f.maximum, f.loaded_value,
                                f.loaded ? 1 : 0, current_value(f));
    }
    if (length < size) length += std::snprintf(buffer + length, size_t(size - length), "]}");
    return length;
}
