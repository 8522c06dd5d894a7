// Gamepad binding store: input.ini's [gamepads], [mapping] and [mapping.<guid>] sections, kept in
// memory per console spec and rewritten whole on every change.
#include "launcher/bindings/pad_binds_store.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/atomic_write.h"

namespace {

constexpr int kSlots = 24;
constexpr int kEntries = 16;
constexpr int kStores = 4;  // VUI_PAD_MAX_STORES
constexpr int kSource = 128;  // a slot's whole list of sources

struct PadBindsMap {
    char guid[40];
    char name[64];
    int32_t name_custom;
    int32_t deadzone;
    char slots[kSlots][kSource];
    int32_t used;
};


// A pad of the file beyond the kept entries: its [mapping.<guid>] section and its [gamepads] name
// are carried over unchanged by every rewrite, and become its entry once one is free.
struct PadBindsExtra {
    std::string guid;
    std::string name;
    PadBindsMap map;  // used when the file has its section
};

struct PadBindsStore {
    const PadBindsSpec* spec;
    char main[kSlots][kSource];
    PadBindsMap maps[kEntries];
    int32_t loaded;
    int32_t read_only;  // the file exists but could not be read: it is never rewritten
    char path[1024];
    std::vector<PadBindsExtra> extras;
};

PadBindsStore s_stores[kStores];

// Slot keys and default sources, in the launcher's button order.
const char* const kPsxPadKeyName[kSlots] = {"up",      "down",     "left",  "right",   "triangle", "circle",
                                            "cross",   "square",   "l1",    "l2",      "r1",       "r2",
                                            "l3",      "r3",       "start", "select",  "ls_up",    "ls_down",
                                            "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
const char* const kPsxPadDefaults[kSlots] = {
    "dpup",         "dpdown",      "dpleft",        "dpright",      "y",         "b",          "a",       "x",
    "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger", "leftstick", "rightstick", "start",   "back",
    "lefty-",       "lefty+",      "leftx-",        "leftx+",       "righty-",   "righty+",    "rightx-", "rightx+"};
const char* const kPsxLegacyProbe[] = {"ls_", "rs_", nullptr};

void copy_text(char* out, size_t size, const char* text) {
    if (out == nullptr || size == 0) return;
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

void copy_out(char* out, int size, const char* text) {
    if (out != nullptr && size > 0) copy_text(out, static_cast<size_t>(size), text);
}

int slot_count(const PadBindsSpec* spec) { return std::clamp(spec->count, 0, kSlots); }

int clamp_dz(int value) { return std::clamp(value, 0, 100); }

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text) {
    size_t a = 0;
    size_t b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

// The lowercased name of a "[name]" line (up to "]" or the end), at most 95 characters.
std::string section_name(const std::string& line) {
    const size_t close = line.find(']');
    return lower(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)).substr(0, 95);
}

// A device's name with every control byte turned into a space, so that it stays on its own line.
void copy_name(char* out, size_t size, const char* name) {
    copy_text(out, size, name);
    for (char* c = out; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20) *c = ' ';
    }
}

const char* default_source(const PadBindsSpec* spec, int slot) {
    const char* text = spec->default_sources != nullptr ? spec->default_sources[slot] : nullptr;
    return text != nullptr ? text : "";
}

void set_defaults(const PadBindsSpec* spec, char (*slots)[kSource]) {
    for (int i = 0; i < kSlots; ++i) copy_text(slots[i], kSource, i < slot_count(spec) ? default_source(spec, i) : "");
}

PadBindsMap* find_map(PadBindsStore* st, const char* guid) {
    for (PadBindsMap& e : st->maps) {
        if (e.used != 0 && std::strcmp(e.guid, guid) == 0) return &e;
    }
    return nullptr;
}

// The GUID's entry, created from the pad's section kept beyond the entries, else with the main
// mapping's slots (an unbound one stays unbound); null when all are used.
PadBindsMap* alloc_map(PadBindsStore* st, const char* guid) {
    if (PadBindsMap* e = find_map(st, guid)) return e;
    for (PadBindsMap& e : st->maps) {
        if (e.used != 0) continue;
        e = PadBindsMap{};
        e.used = 1;
        e.deadzone = st->spec->default_deadzone;
        copy_text(e.guid, sizeof e.guid, guid);
        std::memcpy(e.slots, st->main, sizeof e.slots);
        for (const PadBindsExtra& x : st->extras) {
            if (x.guid != guid) continue;
            if (x.map.used != 0) {
                e = x.map;
                copy_text(e.guid, sizeof e.guid, guid);
            }
            if (!x.name.empty()) copy_name(e.name, sizeof e.name, x.name.c_str());
        }
        return &e;
    }
    return nullptr;
}

// The comma-separated list of sources, each trimmed and lowercased, empty ones dropped; "none" and
// "disabled" unbind. A list too long for the slot keeps its whole leading sources.
std::string source_list(const std::string& value) {
    const std::string v = lower(trim(value));
    if (v == "none" || v == "disabled") return {};
    std::string out;
    size_t start = 0;
    while (start <= v.size()) {
        const size_t comma = std::min(v.find(',', start), v.size());
        const std::string item = trim(v.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) continue;
        const std::string joined = out.empty() ? item : out + ", " + item;
        if (joined.size() >= static_cast<size_t>(kSource)) break;
        out = joined;
    }
    return out;
}

void parse_mapping_line(const PadBindsSpec* spec, char (*slots)[kSource], const std::string& key,
                        const std::string& value) {
    const std::string k = lower(key.substr(0, 31));
    for (int i = 0; i < slot_count(spec); ++i) {
        if (k != spec->slot_keys[i]) continue;
        copy_text(slots[i], kSource, source_list(value).c_str());
        return;
    }
}

PadBindsExtra* add_extra(PadBindsStore* st, const std::string& guid, const std::string& name) {
    for (PadBindsExtra& x : st->extras) {
        if (x.guid != guid) continue;
        if (x.name.empty()) x.name = name;
        return &x;
    }
    st->extras.push_back({guid, name, PadBindsMap{}});
    return &st->extras.back();
}

// A pad beyond the kept entries that has none of its own since.
bool is_extra(const PadBindsStore* st, const std::string& guid) {
    for (const PadBindsExtra& x : st->extras) {
        if (x.guid == guid) return find_map(const_cast<PadBindsStore*>(st), guid.c_str()) == nullptr;
    }
    return false;
}

// Puts back a direction slot that took another direction's default while that one kept its own.
bool heal_cardinals(const PadBindsSpec* spec, char (*slots)[kSource]) {
    const int first = std::max(0, spec->first_cardinal);
    const int end = std::min({first + spec->cardinal_count, slot_count(spec), kSlots});
    bool healed = false;
    for (int i = first; i < end; ++i) {
        if (slots[i][0] == '\0' || std::strcmp(slots[i], default_source(spec, i)) == 0) continue;
        for (int j = first; j < end; ++j) {
            if (j == i) continue;
            if (std::strcmp(slots[i], default_source(spec, j)) == 0 &&
                std::strcmp(slots[j], default_source(spec, j)) == 0) {
                copy_text(slots[i], kSource, default_source(spec, i));
                healed = true;
                break;
            }
        }
    }
    return healed;
}

// Reads the file into the store; false when it could not be opened. `probe_seen` reports a line
// starting with one of the store's legacy-layout prefixes.
bool read_ini(PadBindsStore* st, bool* probe_seen) {
    std::ifstream in(st->path, std::ios::binary);
    if (!in) return false;
    const PadBindsSpec* spec = st->spec;
    std::string raw;
    std::string section;
    PadBindsMap* device = nullptr;
    while (std::getline(in, raw)) {
        std::string line = trim(raw.substr(0, 255));
        if (spec->legacy_probe != nullptr) {
            for (const char* const* p = spec->legacy_probe; *p != nullptr; ++p) {
                if (line.compare(0, std::strlen(*p), *p) == 0) *probe_seen = true;
            }
        }
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            section = section_name(line);
            device = nullptr;
            if (section.size() > 8 && section.compare(0, 8, "mapping.") == 0) {
                device = alloc_map(st, section.c_str() + 8);
                if (device == nullptr) {
                    // Read like an entry, so that it keeps its slots once it gets one.
                    PadBindsExtra* x = add_extra(st, section.substr(8), "");
                    if (x->map.used == 0) {
                        x->map.used = 1;
                        x->map.deadzone = spec->default_deadzone;
                        std::memcpy(x->map.slots, st->main, sizeof x->map.slots);
                    }
                    device = &x->map;
                }
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (section == "mapping") {
            parse_mapping_line(spec, st->main, key, value);
        } else if (section == "gamepads") {
            const std::string guid = lower(key).substr(0, 39);
            PadBindsMap* e = guid.empty() ? nullptr : alloc_map(st, guid.c_str());
            if (e != nullptr) {
                copy_name(e->name, sizeof e->name, value.c_str());
            } else if (!guid.empty()) {
                add_extra(st, guid, value);
            }
        } else if (device != nullptr) {
            const std::string k = lower(key.substr(0, 31));
            if (k == "deadzone") {
                device->deadzone = clamp_dz(std::atoi(value.c_str()));
            } else if (k == "name_custom") {
                device->name_custom = std::atoi(value.c_str()) != 0 ? 1 : 0;
            } else if (k == "name") {
                if (device->name[0] == '\0') copy_name(device->name, sizeof device->name, value.c_str());
            } else {
                parse_mapping_line(spec, device->slots, key, value);
            }
        }
    }
    return true;
}

// Lines of the previous file outside [gamepads], [mapping] and the entries' [mapping.*], empty lines
// dropped.
std::string preserved_text(const PadBindsStore* st) {
    std::ifstream in(st->path, std::ios::binary);
    std::string out;
    std::string raw;
    bool keep = true;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.empty()) continue;
        const std::string t = trim(raw);
        if (!t.empty() && t[0] == '[') {
            const std::string name = section_name(t);
            const bool device = name.compare(0, 8, "mapping.") == 0;
            keep = !(name == "mapping" || name == "gamepads" || device) || (device && is_extra(st, name.substr(8)));
        }
        if (keep) out += raw + "\n";
    }
    return out;
}

void slot_lines(std::ostringstream& out, const PadBindsSpec* spec, int width, const char (*slots)[kSource]) {
    char line[128];
    for (int i = 0; i < slot_count(spec); ++i) {
        std::snprintf(line, sizeof line, "%-*s = %s\n", width, spec->slot_keys[i],
                      slots[i][0] != '\0' ? slots[i] : "none");
        out << line;
    }
}

// True when the file now holds the store; a read-only store is never written.
bool write_ini(PadBindsStore* st) {
    if (st->read_only != 0) return false;
    const PadBindsSpec* spec = st->spec;
    int width = spec->key_width;
    if (width <= 0) {
        width = 11;
        for (int i = 0; i < slot_count(spec); ++i)
            width = std::max(width, static_cast<int>(std::strlen(spec->slot_keys[i])));
    }
    std::ostringstream out;
    const std::string kept = preserved_text(st);
    out << (kept.empty() && spec->header != nullptr ? spec->header : kept);
    bool named = false;
    for (const PadBindsMap& e : st->maps) named = named || (e.used != 0 && e.name[0] != '\0');
    for (const PadBindsExtra& x : st->extras) named = named || (!x.name.empty() && is_extra(st, x.guid));
    if (named) {
        out << "[gamepads]\n";
        for (const PadBindsMap& e : st->maps) {
            if (e.used != 0 && e.name[0] != '\0') out << e.guid << " = " << e.name << "\n";
        }
        for (const PadBindsExtra& x : st->extras) {
            if (!x.name.empty() && is_extra(st, x.guid)) out << x.guid << " = " << x.name << "\n";
        }
        out << "\n";
    }
    out << "[mapping]\n";
    slot_lines(out, spec, width, st->main);
    out << "\n";
    char line[128];
    for (const PadBindsMap& e : st->maps) {
        if (e.used == 0) continue;
        out << "[mapping." << e.guid << "]\n";
        std::snprintf(line, sizeof line, "%-*s = %d\n%-*s = %d\n", width, "deadzone", clamp_dz(e.deadzone), width,
                      "name_custom", e.name_custom != 0 ? 1 : 0);
        out << line;
        slot_lines(out, spec, width, e.slots);
        out << "\n";
    }
    std::string error;
    if (!psx::atomic_write_file(st->path, out.str(), &error)) {
        std::fprintf(stderr, "[pad_binds] Could not write %s: %s\n", st->path, error.c_str());
        return false;
    }
    return true;
}

// Whether the file is missing (to be written fresh) rather than present but unreadable.
bool missing(const char* path) {
    struct stat info {};
    return stat(path, &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void load(PadBindsStore* st, const char* path) {
    copy_text(st->path, sizeof st->path, path);
    set_defaults(st->spec, st->main);
    for (PadBindsMap& e : st->maps) e = PadBindsMap{};
    st->extras.clear();
    st->read_only = 0;
    bool probe_seen = false;
    struct stat info {};
    const bool regular = stat(st->path, &info) == 0 && S_ISREG(info.st_mode);
    const bool opened = regular && read_ini(st, &probe_seen);
    if (!opened && !missing(st->path)) {
        std::fprintf(stderr, "[pad_binds] %s exists but cannot be read: it is left as it is, changes are not saved\n",
                     st->path);
        st->read_only = 1;
    }
    bool healed = heal_cardinals(st->spec, st->main);
    for (PadBindsMap& e : st->maps) {
        if (e.used != 0) healed = heal_cardinals(st->spec, e.slots) || healed;
    }
    if (!opened || healed || (st->spec->legacy_probe != nullptr && !probe_seen)) write_ini(st);
    st->loaded = 1;
}

PadBindsStore* ensure_init(const PadBindsSpec* spec, const char* path) {
    if (spec == nullptr) return nullptr;
    PadBindsStore* st = nullptr;
    for (PadBindsStore& s : s_stores) {
        if (s.spec == spec) st = &s;
    }
    for (PadBindsStore& s : s_stores) {
        if (st == nullptr && s.spec == nullptr) {
            s = PadBindsStore{};
            s.spec = spec;
            st = &s;
        }
    }
    if (st == nullptr) {
        std::fprintf(stderr, "[pad_binds] no free store for spec %p — raise VUI_PAD_MAX_STORES\n",
                     static_cast<const void*>(spec));
        return nullptr;
    }
    if (path != nullptr && st->loaded != 0 && std::strcmp(st->path, path) == 0) return st;
    load(st, path != nullptr ? path : "input.ini");
    return st;
}

bool usable(const char* text) { return text != nullptr && text[0] != '\0'; }

bool slot_ok(const PadBindsSpec* spec, int slot) { return slot >= 0 && slot < slot_count(spec); }

}  // namespace

extern "C" {

const PadBindsSpec kPsxPadSpec = {kPsxPadKeyName,
                                  kPsxPadDefaults,
                                  kSlots,
                                  4,
                                  10,
                                  9,
                                  "; PSXZorv input mapping. PSX buttons are active when any listed\n"
                                  "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
                                  "; [gamepads] lists previously used pads (guid = display name).\n"
                                  "\n"
                                  "[controller]\n"
                                  "enabled = true\n"
                                  "device = 0\n"
                                  "deadzone = 3277\n"
                                  "\n",
                                  kPsxLegacyProbe,
                                  0};

void vui_pad_binds_init(const PadBindsSpec* spec, const char* path) {
    if (spec == nullptr) return;
    for (PadBindsStore& s : s_stores) {
        if (s.spec == spec) s.loaded = 0;
    }
    ensure_init(spec, path);
}

void vui_pad_binds_label(const PadBindsSpec* spec, const char* path, const char* guid, int slot, char* out, int size) {
    copy_out(out, size, "");
    PadBindsStore* st = ensure_init(spec, path);
    const char* text = "(unbound)";
    if (st != nullptr && slot_ok(spec, slot)) {
        const PadBindsMap* e = usable(guid) ? find_map(st, guid) : nullptr;
        const char* bound = e != nullptr ? e->slots[slot] : st->main[slot];
        if (bound[0] != '\0') text = bound;
    }
    copy_out(out, size, text);
}

int vui_pad_binds_set(const PadBindsSpec* spec, const char* path, const char* guid, int slot, int kind, int index,
                       int sign) {
    if (spec == nullptr || !usable(guid) || !slot_ok(spec, slot)) return 0;
    PadBindsStore* st = ensure_init(spec, path);
    PadBindsMap* e = st != nullptr ? alloc_map(st, guid) : nullptr;
    if (e == nullptr) return 0;
    char source[32] = "";
    if (kind == 1) {
        const char* name = index >= 0 && index < SDL_CONTROLLER_BUTTON_MAX
                               ? SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(index))
                               : nullptr;
        copy_text(source, sizeof source, name);
    } else if (kind == 2) {
        const char* name = index >= 0 && index < SDL_CONTROLLER_AXIS_MAX
                               ? SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(index))
                               : nullptr;
        std::snprintf(source, sizeof source, "%s%c", name != nullptr ? name : "axis", sign < 0 ? '-' : '+');
    }
    copy_text(e->slots[slot], kSource, source);
    return write_ini(st) ? 1 : 0;
}

int vui_pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* guid) {
    if (spec == nullptr || !usable(guid)) return 0;
    PadBindsStore* st = ensure_init(spec, path);
    PadBindsMap* e = st != nullptr ? alloc_map(st, guid) : nullptr;
    if (e == nullptr) return 0;
    set_defaults(spec, e->slots);
    return write_ini(st) ? 1 : 0;
}

int vui_pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                            int deadzone) {
    if (spec == nullptr || !usable(guid)) return 0;
    PadBindsStore* st = ensure_init(spec, path);
    PadBindsMap* e = st != nullptr ? alloc_map(st, guid) : nullptr;
    if (e == nullptr) return 0;
    const bool keep = e->name_custom != 0 && e->name[0] != '\0';
    if (!keep && usable(name) && std::strcmp(name, "Gamepad") != 0) copy_name(e->name, sizeof e->name, name);
    if (deadzone >= 0) e->deadzone = std::min(deadzone, 100);
    return write_ini(st) ? 1 : 0;
}

int vui_pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                                int custom, int deadzone) {
    if (spec == nullptr || !usable(guid)) return 0;
    PadBindsStore* st = ensure_init(spec, path);
    PadBindsMap* e = st != nullptr ? alloc_map(st, guid) : nullptr;
    if (e == nullptr) return 0;
    if (usable(name)) copy_name(e->name, sizeof e->name, name);
    e->name_custom = custom != 0 ? 1 : 0;
    e->deadzone = clamp_dz(deadzone < 0 ? spec->default_deadzone : deadzone);
    return write_ini(st) ? 1 : 0;
}

int vui_pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* guid, const char* name) {
    if (spec == nullptr || !usable(guid) || !usable(name)) return 0;
    PadBindsStore* st = ensure_init(spec, path);
    PadBindsMap* e = st != nullptr ? alloc_map(st, guid) : nullptr;
    if (e == nullptr) return 0;
    copy_name(e->name, sizeof e->name, name);
    e->name_custom = 1;
    return write_ini(st) ? 1 : 0;
}

int vui_pad_binds_delete(const PadBindsSpec* spec, const char* path, const char* guid) {
    if (spec == nullptr || !usable(guid)) return 0;
    PadBindsStore* st = ensure_init(spec, path);
    if (st == nullptr) return 0;
    PadBindsMap* e = find_map(st, guid);
    if (e == nullptr) return 1;  // nothing stored: nothing to write
    *e = PadBindsMap{};
    return write_ini(st) ? 1 : 0;
}

int vui_pad_binds_known_count(const PadBindsSpec* spec, const char* path) {
    PadBindsStore* st = ensure_init(spec, path);
    if (st == nullptr) return 0;
    return static_cast<int>(
        std::count_if(std::begin(st->maps), std::end(st->maps), [](const PadBindsMap& e) { return e.used != 0; }));
}

int vui_pad_binds_known_at(const PadBindsSpec* spec, const char* path, int index, char* guid, int guid_size, char* name,
                           int name_size) {
    PadBindsStore* st = ensure_init(spec, path);
    if (st == nullptr || index < 0) return 0;
    for (const PadBindsMap& e : st->maps) {
        if (e.used == 0 || index-- > 0) continue;
        copy_out(guid, guid_size, e.guid);
        char shown[64];
        const size_t n = std::strlen(e.guid);
        if (e.name[0] != '\0' && std::strcmp(e.name, "Gamepad") != 0) {
            copy_text(shown, sizeof shown, e.name);
        } else if (n >= 8) {
            std::snprintf(shown, sizeof shown, "Controller …%s", e.guid + n - 8);
        } else {
            copy_text(shown, sizeof shown, "Controller");
        }
        copy_out(name, name_size, shown);
        return 1;
    }
    return 0;
}

void vui_pad_binds_name(const PadBindsSpec* spec, const char* path, const char* guid, char* out, int size) {
    copy_out(out, size, "");
    PadBindsStore* st = ensure_init(spec, path);
    const PadBindsMap* e = st != nullptr && usable(guid) ? find_map(st, guid) : nullptr;
    if (e != nullptr) copy_out(out, size, e->name);
}

int vui_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* guid) {
    PadBindsStore* st = ensure_init(spec, path);
    const PadBindsMap* e = st != nullptr && usable(guid) ? find_map(st, guid) : nullptr;
    return e != nullptr && e->name_custom != 0 ? 1 : 0;
}

int vui_pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* guid) {
    PadBindsStore* st = ensure_init(spec, path);
    if (st == nullptr) return spec != nullptr ? spec->default_deadzone : 0;
    const PadBindsMap* e = usable(guid) ? find_map(st, guid) : nullptr;
    return e != nullptr ? clamp_dz(e->deadzone) : spec->default_deadzone;
}

void vui_pad_binds_sibling_path(const char* path, const char* file, char* out, int size) {
    if (out == nullptr || size <= 0) return;
    out[0] = '\0';
    if (!usable(file)) return;
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    std::string joined = slash != nullptr ? std::string(path, static_cast<size_t>(slash - path + 1)) : std::string();
    joined += file;
    // A cut path would name another file: no path at all switches the store off instead.
    if (joined.size() < static_cast<size_t>(size)) copy_out(out, size, joined.c_str());
}

void vui_psx_pad_binds_init(const char* path) { vui_pad_binds_init(&kPsxPadSpec, path); }
void vui_psx_pad_binds_label(const char* path, const char* guid, int slot, char* out, int size) {
    vui_pad_binds_label(&kPsxPadSpec, path, guid, slot, out, size);
}
int vui_psx_pad_binds_set(const char* path, const char* guid, int slot, int kind, int index, int sign) {
    return vui_pad_binds_set(&kPsxPadSpec, path, guid, slot, kind, index, sign);
}
int vui_psx_pad_binds_reset(const char* path, const char* guid) { return vui_pad_binds_reset(&kPsxPadSpec, path, guid); }
int vui_psx_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) {
    return vui_pad_binds_remember(&kPsxPadSpec, path, guid, name, deadzone);
}
int vui_psx_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone) {
    return vui_pad_binds_save_profile(&kPsxPadSpec, path, guid, name, custom, deadzone);
}
int vui_psx_pad_binds_rename(const char* path, const char* guid, const char* name) {
    return vui_pad_binds_rename(&kPsxPadSpec, path, guid, name);
}
int vui_psx_pad_binds_delete(const char* path, const char* guid) { return vui_pad_binds_delete(&kPsxPadSpec, path, guid); }
int vui_psx_pad_binds_known_count(const char* path) { return vui_pad_binds_known_count(&kPsxPadSpec, path); }
int vui_psx_pad_binds_known_at(const char* path, int index, char* guid, int guid_size, char* name, int name_size) {
    return vui_pad_binds_known_at(&kPsxPadSpec, path, index, guid, guid_size, name, name_size);
}
void vui_psx_pad_binds_name(const char* path, const char* guid, char* out, int size) {
    vui_pad_binds_name(&kPsxPadSpec, path, guid, out, size);
}
int vui_psx_pad_binds_name_is_custom(const char* path, const char* guid) {
    return vui_pad_binds_name_is_custom(&kPsxPadSpec, path, guid);
}
int vui_psx_pad_binds_deadzone(const char* path, const char* guid) {
    return vui_pad_binds_deadzone(&kPsxPadSpec, path, guid);
}

}  // extern "C"
