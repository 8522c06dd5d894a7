// Start-from scan and hand-over.
#include "launcher/setup/start_from.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "launcher/model/start_list.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kStateMagic = 0x50535842u;
constexpr uint32_t kThumbMagic = 0x48545350u;
constexpr uint32_t kTagPowerOn = 0x306u;
constexpr uint32_t kTagThumbnail = 0x80000304u;
constexpr uint32_t kTagTitle = 0x80000305u;
constexpr uint32_t kTagMetadata = 0x80000308u;
constexpr int kKeep = 24;
constexpr const char* kBios[] = {"scph1001", "openbios"};  // the BIOS folders under the saves folder

struct SlotFile {
    std::string folder;
    uint32_t crc = 0;
    int32_t disc = 0;
    int32_t slot = 0;
    int64_t time = 0;
    std::string path;
    uint32_t identity = 0;
};

struct BuildId {
    bool known = false;
    uint32_t value = 0;
};

uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool file_info(const std::string& path, int64_t* size, int64_t* time) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = st.st_size;
    *time = st.st_mtime;
    return true;
}

bool read_at(const std::string& path, long offset, unsigned char* out, size_t size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    const bool ok = std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, size, f) == size;
    std::fclose(f);
    return ok;
}

// Parses "<prefix>_CRC_discN_slotS<suffix>" or "<prefix>_CRC_slotS<suffix>", the whole name.
bool parse_slot_name(const char* name, const char* prefix, const char* suffix, uint32_t* crc, int* disc, int* slot) {
    char with_disc[64];
    char without_disc[64];
    std::snprintf(with_disc, sizeof with_disc, "%s_%%8X_disc%%d_slot%%2d%s%%n", prefix, suffix);
    std::snprintf(without_disc, sizeof without_disc, "%s_%%8X_slot%%2d%s%%n", prefix, suffix);
    const int length = static_cast<int>(std::strlen(name));
    unsigned int c = 0;
    int d = 0;
    int s = 0;
    int used = -1;
    if (std::sscanf(name, with_disc, &c, &d, &s, &used) == 3 && used == length) {
        if (d < 1) return false;
        *crc = c;
        *disc = d;
        *slot = s;
        return true;
    }
    used = -1;
    if (std::sscanf(name, without_disc, &c, &s, &used) == 2 && used == length) {
        *crc = c;
        *disc = 0;
        *slot = s;
        return true;
    }
    return false;
}

void set_label(LauncherStartEntry* e, const char* text) {
    size_t i = 0;
    for (; text[i] != '\0' && i < sizeof e->label - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        e->label[i] = c < 32 || c == 127 ? ' ' : static_cast<char>(c);
    }
    e->label[i] = '\0';
}

void set_path(char (&field)[512], const std::string& path) { std::snprintf(field, sizeof field, "%s", path.c_str()); }

int32_t build_match(const BuildId& self, bool known, uint32_t value) {
    if (!self.known || !known) return 0;
    return value == self.value ? 1 : 2;
}

void savestate_thumbnail(LauncherStartEntry* e, const std::string& path) {
    const std::string thumb = path.substr(0, path.size() - 4) + ".thumb";
    int64_t size = 0;
    int64_t time = 0;
    unsigned char header[12];
    if (!file_info(thumb, &size, &time) || !read_at(thumb, 0, header, sizeof header)) return;
    const uint32_t w = le32(header + 4);
    const uint32_t h = le32(header + 8);
    if (le32(header) != kThumbMagic || w < 1 || w > 512 || h < 1 || h > 512) return;
    if (size < int64_t(w) * h * 4 + 12) return;
    set_path(e->thumbnail_path, thumb);
    e->thumbnail_offset = 12;
    e->thumbnail_width = int32_t(w);
    e->thumbnail_height = int32_t(h);
}

// The "codegen=" value of a metadata text when its first occurrence starts the text or a line.
bool metadata_codegen(const std::string& text, uint32_t* value) {
    const size_t at = text.find("codegen=");
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return false;
    const char* digits = text.c_str() + at + 8;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits, &end, 16);
    if (end == digits || !std::isxdigit(static_cast<unsigned char>(digits[0]))) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// Reads a replay's header and chunks into the entry; false when the file is no valid replay.
bool read_replay(LauncherStartEntry* e, const std::string& path, int64_t size, const BuildId& self) {
    unsigned char header[28];
    if (size <= 0 || !read_at(path, 0, header, sizeof header)) return false;
    const uint32_t frames = le32(header + 16);
    const uint32_t area = le32(header + 24);
    if (std::memcmp(header, "PSXRTI3\0", 8) != 0 || le32(header + 8) != 3 || frames < 1 || frames > 1000000 ||
        area % 4 != 0 || area > 16777216u) {
        return false;
    }
    e->frames = int32_t(frames);
    std::vector<unsigned char> chunks(area);
    const size_t got = [&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return size_t(0);
        size_t n = std::fseek(f, 28, SEEK_SET) == 0 ? std::fread(chunks.data(), 1, area, f) : 0;
        std::fclose(f);
        return n;
    }();
    bool identity_known = false;
    uint32_t identity = 0;
    size_t pos = 0;
    while (pos + 8 <= got) {
        const uint32_t tag = le32(&chunks[pos]);
        const uint32_t length = le32(&chunks[pos + 4]);
        const size_t padded = (size_t(length) + 3) & ~size_t(3);
        if (length > area || pos + 8 + padded > area || pos + 8 + padded > got) break;
        const unsigned char* payload = &chunks[pos + 8];
        if (tag == kTagPowerOn) {
            e->from_power_on = 1;
        } else if (tag == kTagThumbnail && length >= 4) {
            const uint16_t w = le16(payload);
            const uint16_t h = le16(payload + 2);
            if (w >= 1 && w <= 512 && h >= 1 && h <= 512 && length >= uint32_t(w) * h * 4 + 4) {
                set_path(e->thumbnail_path, path);
                e->thumbnail_offset = int32_t(28 + pos + 8 + 4);
                e->thumbnail_width = w;
                e->thumbnail_height = h;
            }
        } else if (tag == kTagTitle) {
            const std::string title(reinterpret_cast<const char*>(payload), std::min<size_t>(length, 1023));
            const std::string text = title.substr(0, title.find('\0'));
            if (!text.empty()) set_label(e, text.c_str());
        } else if (tag == kTagMetadata) {
            const std::string meta(reinterpret_cast<const char*>(payload), std::min<size_t>(length, 1023));
            identity_known = metadata_codegen(meta.substr(0, meta.find('\0')), &identity);
        }
        pos += 8 + padded;
    }
    const std::string ending = ".partial.psxrpl";
    e->not_finished = path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
    e->build_match = build_match(self, identity_known, identity);
    return true;
}

bool newer(const LauncherStartEntry& a, const LauncherStartEntry& b) {
    if (a.time != b.time) return a.time > b.time;
    return std::strcmp(a.path, b.path) < 0;
}

std::vector<fs::path> regular_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;
        if (it->is_regular_file(type_error)) files.push_back(it->path());
    }
    return files;
}

// Keeps the newest `kKeep` entries and gives how many were dropped.
int32_t keep_newest(std::vector<LauncherStartEntry>& list) {
    std::stable_sort(list.begin(), list.end(), newer);
    const int32_t beyond = list.size() > size_t(kKeep) ? int32_t(list.size()) - kKeep : 0;
    if (beyond > 0) list.resize(kKeep);
    return beyond;
}

bool s_set_slot = false;
bool s_set_replay = false;

void apply_var(const char* name, const char* value, bool* set_here) {
    if (value[0] != '\0') {
        ::setenv(name, value, 1);
        *set_here = true;
    } else if (*set_here) {
        ::unsetenv(name);
        *set_here = false;
    }
}

}  // namespace

bool psx_start_codegen_hash(const char* folder, uint32_t* value) {
    if (folder == nullptr || value == nullptr) return false;
    FILE* f = std::fopen((fs::path(folder) / "overlay_codegen_hash.h").c_str(), "rb");
    if (f == nullptr) return false;
    char text[2048];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    static constexpr char kName[] = "PSX_OVERLAY_CODEGEN_HASH";
    for (const char* at = std::strstr(text, kName); at != nullptr; at = std::strstr(at + 1, kName)) {
        const char* p = at + sizeof kName - 1;
        const char* start = p;
        while (*p == ' ' || *p == '\t') ++p;
        if (p == start) continue;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(p, &end, 16);
        if (end == p || !std::isxdigit(static_cast<unsigned char>(*p)) || end - start < 3) continue;
        *value = static_cast<uint32_t>(v);
        return true;
    }
    return false;
}

int psx_start_scan(const char* saves_folder, const char* program_folder, LauncherStartEntry* out, int capacity,
                   LauncherStartStatus* status) {
    if (status != nullptr) *status = LauncherStartStatus{};
    if (saves_folder == nullptr || saves_folder[0] == '\0' || capacity < 1 || out == nullptr) return 0;
    BuildId self;
    self.known = psx_start_codegen_hash(program_folder, &self.value);

    std::vector<SlotFile> states;
    std::vector<SlotFile> slot_replays;
    for (const char* folder : kBios) {
        for (const fs::path& file : regular_files(fs::path(saves_folder) / folder)) {
            const std::string name = file.filename().string();
            SlotFile s;
            s.folder = folder;
            s.path = file.string();
            int64_t size = 0;
            if (!file_info(s.path, &size, &s.time) || size <= 0) continue;
            if (parse_slot_name(name.c_str(), "state", ".pst", &s.crc, &s.disc, &s.slot)) {
                unsigned char header[36];
                if (s.slot < 0 || s.slot > 11 || !read_at(s.path, 0, header, sizeof header) ||
                    le32(header) != kStateMagic) {
                    continue;
                }
                s.identity = le32(header + 16);
                states.push_back(s);
            } else if (parse_slot_name(name.c_str(), "replay", ".psxrpl", &s.crc, &s.disc, &s.slot)) {
                if (s.slot >= 1 && s.slot <= 12) slot_replays.push_back(s);
            }
        }
    }
    const std::vector<SlotFile>& pool = states.empty() ? slot_replays : states;
    const SlotFile* reference = nullptr;
    for (const SlotFile& s : pool) {
        if (reference == nullptr || s.time > reference->time) reference = &s;
    }
    auto same_game = [&](const SlotFile& s) {
        return reference != nullptr && s.folder == reference->folder && s.crc == reference->crc;
    };

    LauncherStartStatus st{};
    st.identity_known = self.known ? 1 : 0;
    std::vector<LauncherStartEntry> state_entries;
    for (const SlotFile& s : states) {
        if (!same_game(s)) {
            ++st.other_folder_or_game;
            continue;
        }
        LauncherStartEntry e{};
        e.kind = 1;
        e.slot = s.slot;
        e.disc = s.disc;
        e.time = s.time;
        char label[32];
        std::snprintf(label, sizeof label, "Slot %d", s.slot + 1);
        set_label(&e, label);
        set_path(e.path, s.path);
        savestate_thumbnail(&e, s.path);
        e.build_match = build_match(self, true, s.identity);
        state_entries.push_back(e);
    }
    st.savestates_beyond = keep_newest(state_entries);

    std::vector<LauncherStartEntry> replay_entries;
    auto add_replay = [&](LauncherStartEntry e, const std::string& path) {
        int64_t size = 0;
        if (!file_info(path, &size, &e.time)) return;
        set_path(e.path, path);
        if (read_replay(&e, path, size, self)) replay_entries.push_back(e);
    };
    for (const fs::path& file : regular_files(fs::path(saves_folder) / "replays")) {
        const std::string name = file.filename().string();
        const std::string ending = ".psxrpl";
        if (name.size() <= 6 || name.compare(name.size() - ending.size(), ending.size(), ending) != 0) continue;
        LauncherStartEntry e{};
        e.kind = 2;
        e.slot = -1;
        set_label(&e, name.substr(0, name.size() - ending.size()).c_str());
        add_replay(e, file.string());
    }
    for (const SlotFile& s : slot_replays) {
        if (!same_game(s)) continue;
        LauncherStartEntry e{};
        e.kind = 2;
        e.slot = s.slot - 1;
        e.disc = s.disc;
        char label[32];
        std::snprintf(label, sizeof label, "Replay %d", s.slot);
        set_label(&e, label);
        add_replay(e, s.path);
    }
    st.replays_beyond = keep_newest(replay_entries);

    int count = 0;
    for (const auto* list : {&state_entries, &replay_entries}) {
        for (const LauncherStartEntry& e : *list) {
            if (count < capacity) out[count++] = e;
        }
    }
    if (status != nullptr) *status = st;
    return count;
}

void psx_start_from_load(LauncherModel* m, const char* program_folder, const char* saves_folder) {
    if (launcher_model_start_from_available(m) == 0) return;
    static LauncherStartEntry entries[48];
    const std::string program = program_folder != nullptr ? program_folder : "";
    const std::string saves =
        saves_folder != nullptr && saves_folder[0] != '\0' ? saves_folder : (fs::path(program) / "saves").string();
    LauncherStartStatus status{};
    const int count = psx_start_scan(saves.c_str(), program.c_str(), entries, 48, &status);
    launcher_model_set_start_entries(m, entries, count, &status);
}

void psx_start_from_vars(const LauncherModel* m, int suppress, LauncherStartVars* out) {
    if (out == nullptr) return;
    out->slot_name = "PSX_LOAD_SLOT";
    out->replay_name = "PSX_REPLAY_FILE";
    out->slot_value[0] = '\0';
    out->replay_value[0] = '\0';
    if (suppress != 0) return;
    int slot = -1;
    const char* path = nullptr;
    const int kind = launcher_model_start_handover(m, &slot, &path);
    if (kind == 1) {
        std::snprintf(out->slot_value, sizeof out->slot_value, "%d", slot);
    } else if (kind == 2 && path != nullptr && std::strlen(path) < sizeof out->replay_value) {
        std::snprintf(out->replay_value, sizeof out->replay_value, "%s", path);
    }
}

void psx_start_from_apply(const LauncherModel* m, int suppress) {
    LauncherStartVars vars{};
    psx_start_from_vars(m, suppress, &vars);
    apply_var(vars.slot_name, vars.slot_value, &s_set_slot);
    apply_var(vars.replay_name, vars.replay_value, &s_set_replay);
}
