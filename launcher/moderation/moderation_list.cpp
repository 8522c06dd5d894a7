// Moderation list: ignored and blocked account ids with a label, read from and written to moderation.ini.
#include "launcher/moderation/moderation_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/atomic_write.h"
#include "runtime/found_files.h"

namespace {

constexpr int kMaxEntries = 512;
// The largest list read: 512 entries of a 63-byte id and a 127-byte label, with room to spare.
constexpr uint64_t kMaxFileBytes = 1u << 20;

struct Entry {
    char id[40];
    char label[64];
    int32_t level;
};

Entry s_entries[kMaxEntries];
int s_count = 0;
char s_path[1024];
bool s_loaded = false;

const char* const kHeader[] = {
    "# Players you have chosen not to hear from, or not to meet.",
    "#",
    "# The key on the left is an opaque account id from the lobby server.",
    "# The name on the right is only a LABEL, so this file is readable --",
    "# it is never matched on, and it is whatever the player was last",
    "# called. Renaming does not escape this list, and nobody inherits an",
    "# entry by taking a name.",
    "#",
    "#   [ignored]  their chat is hidden",
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to",
    "#              pair you",
    "#",
    "# Written by the launcher; safe to edit by hand while it is closed.",
};

void copy_cut(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text != nullptr ? text : ""); }

bool blank(char c) { return c == ' ' || c == '\t'; }

bool trailing(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Cuts [begin, end) down to its text without leading blanks and trailing white space.
void trim(char*& begin, char*& end) {
    while (begin < end && blank(*begin)) ++begin;
    while (end > begin && trailing(end[-1])) --end;
}

int find(const char* id) {
    if (id == nullptr || id[0] == '\0') return -1;
    for (int i = 0; i < s_count; ++i) {
        if (std::strcmp(s_entries[i].id, id) == 0) return i;
    }
    return -1;
}

void read_line(char* line, int32_t* level) {
    char* begin = line;
    char* end = line + std::strlen(line);
    trim(begin, end);
    if (begin == end || *begin == '#' || *begin == ';') return;
    *end = '\0';
    if (*begin == '[') {
        *level = std::strncmp(begin, "[ignored]", 9) == 0 ? 1 : std::strncmp(begin, "[blocked]", 9) == 0 ? 2 : 0;
        return;
    }
    if (*level == 0 || s_count >= kMaxEntries) return;
    char* equals = std::strchr(begin, '=');
    char* id_end = equals != nullptr ? equals : end;
    char* label = equals != nullptr ? equals + 1 : end;
    char* id = begin;
    trim(id, id_end);
    trim(label, end);
    const size_t id_length = static_cast<size_t>(id_end - id);
    if (id_length == 0 || id_length >= sizeof s_entries[0].id) return;
    Entry& e = s_entries[s_count++];
    std::memcpy(e.id, id, id_length);
    e.id[id_length] = '\0';
    const size_t label_length = static_cast<size_t>(end - label) < sizeof e.label - 1
                                    ? static_cast<size_t>(end - label)
                                    : sizeof e.label - 1;
    std::memcpy(e.label, label, label_length);
    e.label[label_length] = '\0';
    e.level = *level;
}

void write_section(std::string& out, int32_t level, const char* name) {
    bool any = false;
    for (int i = 0; i < s_count; ++i) any = any || s_entries[i].level == level;
    if (!any) return;
    out += std::string("\n[") + name + "]\n";
    for (int i = 0; i < s_count; ++i) {
        if (s_entries[i].level == level) out += std::string(s_entries[i].id) + " = " + s_entries[i].label + "\n";
    }
}

bool control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// An id reads back as itself only without control characters, "=", surrounding blanks and a
// leading comment or section mark: anything else could forge lines of the file.
bool id_writable(const char* id) {
    if (blank(id[0]) || id[0] == '#' || id[0] == ';' || id[0] == '[') return false;
    const size_t length = std::strlen(id);
    if (blank(id[length - 1])) return false;
    for (const char* p = id; *p != '\0'; ++p) {
        if (control(*p) || *p == '=') return false;
    }
    return true;
}

// The label as it is stored: control characters (a line feed could start a forged line) become
// spaces, cut to the field.
void store_label(char* out, size_t size, const char* label) {
    copy_cut(out, size, label);
    for (char* p = out; *p != '\0'; ++p) {
        if (control(*p)) *p = ' ';
    }
}

}  // namespace

extern "C" void zorv_moderation_load(const char* folder) {
    s_count = 0;
    s_loaded = true;
    // Without the program's folder there is no list: the working folder is not searched.
    if (folder == nullptr || folder[0] == '\0') {
        s_path[0] = '\0';
        return;
    }
    std::snprintf(s_path, sizeof s_path, "%s/moderation.ini", folder);
    // Found by name beside the program: held to the rule of such files, and read bounded.
    std::string text;
    if (!found_file_read_text(folder, folder, "moderation.ini", kMaxFileBytes, &text)) return;
    int32_t level = 0;
    size_t start = 0;
    while (s_count < kMaxEntries && start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        char line[512];
        const size_t length = std::min(end - start, sizeof line - 1);
        std::memcpy(line, text.data() + start, length);
        line[length] = '\0';
        read_line(line, &level);
        start = end + 1;
    }
}

extern "C" int zorv_moderation_save(void) {
    if (!s_loaded) return -1;
    std::string text;
    for (const char* line : kHeader) text += std::string(line) + "\n";
    write_section(text, 1, "ignored");
    write_section(text, 2, "blocked");
    // A failed write keeps the old list.
    return psx::atomic_write_file(s_path, text) ? 0 : -1;
}

extern "C" int32_t zorv_moderation_level(const char* id) {
    const int i = find(id);
    return i >= 0 ? s_entries[i].level : 0;
}

extern "C" int zorv_moderation_is_ignored(const char* id) { return zorv_moderation_level(id) != 0 ? 1 : 0; }

extern "C" int zorv_moderation_is_blocked(const char* id) { return zorv_moderation_level(id) == 2 ? 1 : 0; }

extern "C" int zorv_moderation_set(const char* id, const char* label, int32_t level) {
    if (id == nullptr || id[0] == '\0') return 0;
    int i = find(id);
    // An id read from the file writes back as it was read; only a new one can forge lines.
    if (i < 0 && !id_writable(id)) return -1;
    if (level == 0) {
        if (i < 0) return 0;
        s_entries[i] = s_entries[--s_count];
        return zorv_moderation_save();
    }
    if (i < 0) {
        // An id too long for the field is stored cut; look the cut form up before adding it.
        char cut[40];
        copy_cut(cut, sizeof cut, id);
        i = find(cut);
        if (i < 0) {
            if (s_count >= kMaxEntries) return 0;
            i = s_count++;
            std::memcpy(s_entries[i].id, cut, sizeof cut);
            s_entries[i].label[0] = '\0';
        }
    }
    if (label != nullptr && label[0] != '\0') store_label(s_entries[i].label, sizeof s_entries[i].label, label);
    s_entries[i].level = level;
    return zorv_moderation_save();
}

extern "C" int zorv_moderation_count(void) { return s_count; }

extern "C" int zorv_moderation_get(int index, char* id, size_t id_size, char* label, size_t label_size,
                                   int32_t* level) {
    if (index < 0 || index >= s_count) return 0;
    if (id != nullptr && id_size != 0) copy_cut(id, id_size, s_entries[index].id);
    if (label != nullptr && label_size != 0) copy_cut(label, label_size, s_entries[index].label);
    if (level != nullptr) *level = s_entries[index].level;
    return 1;
}

extern "C" int zorv_moderation_blocked_list(char* buffer, size_t size) {
    const bool writing = buffer != nullptr && size != 0;
    if (writing) buffer[0] = '\0';
    size_t total = 0;
    size_t written = 0;
    bool stopped = !writing;
    for (int i = 0; i < s_count; ++i) {
        if (s_entries[i].level != 2) continue;
        const size_t separator = total != 0 ? 1 : 0;
        const size_t length = std::strlen(s_entries[i].id);
        total += separator + length;
        if (stopped) continue;
        if (written + separator + length + 1 > size) {
            stopped = true;
            continue;
        }
        if (separator != 0) buffer[written++] = ';';
        std::memcpy(buffer + written, s_entries[i].id, length);
        written += length;
        buffer[written] = '\0';
    }
    return static_cast<int>(total);
}
