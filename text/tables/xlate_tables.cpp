// Translation tables: translations/*.toml read into the entry table, glyph labels, VRAM patches,
// in-place messages and message separators; the language and the summary line of every load.
#include "text/tables/xlate_state.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "config/toml_read.h"
#include "runtime/env_switch.h"
#include "runtime/found_files.h"
#include "runtime/path_trust.h"

std::mutex g_mtx;

XlateState& xlate_state() {
    static XlateState state;
    return state;
}

uint64_t text_key(const uint8_t* bytes, size_t length) {
    uint64_t key = 0x14650FB0739D0383ull;
    for (size_t i = 0; i < length; ++i) {
        key ^= bytes[i];
        key *= 0x100000001B3ull;
    }
    return key;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<uint8_t> xlate_hex_bytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (char c : text) {
        if (hex_digit(c) < 0) return {};
    }
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(uint8_t(hex_digit(text[i]) << 4 | hex_digit(text[i + 1])));
    }
    return bytes;
}

std::vector<uint16_t> xlate_hex_halfwords(const std::string& text) {
    const std::vector<uint8_t> bytes = xlate_hex_bytes(text);
    if (bytes.empty() || bytes.size() % 2 != 0) return {};
    std::vector<uint16_t> halfwords;
    for (size_t i = 0; i < bytes.size(); i += 2) halfwords.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
    return halfwords;
}

namespace {

// A value of the wrong type counts as absent.
std::string str_or(const toml::value& table, const std::string& key, const std::string& fallback) {
    const toml::value* v = PSXZorvV4::toml_find(table, key);
    return v != nullptr && v->is_string() ? v->as_string().str : fallback;
}

int64_t int_or(const toml::value& table, const std::string& key, int64_t fallback) {
    const toml::value* v = PSXZorvV4::toml_find(table, key);
    return v != nullptr && v->is_integer() ? v->as_integer() : fallback;
}

// The text in the language, or "en" only when the element has no key named by the language.
std::string lang_text(const toml::value& table, const std::string& lang, const std::string& suffix) {
    if (PSXZorvV4::toml_find(table, lang + suffix) != nullptr) return str_or(table, lang + suffix, "");
    return str_or(table, "en" + suffix, "");
}

// The elements of one array of tables; a key that is not an array reads as none. Throws the
// TOML reader's type error for an element that is not a table.
std::vector<const toml::value*> elements(const toml::value& root, const std::string& key) {
    std::vector<const toml::value*> out;
    const toml::value* v = PSXZorvV4::toml_find(root, key);
    if (v == nullptr || !v->is_array()) return out;
    for (const toml::value& element : v->as_array()) {
        element.as_table();
        out.push_back(&element);
    }
    return out;
}

// One file's accepted elements, committed to the state only when the whole file was read.
struct FileTables {
    std::vector<std::pair<uint64_t, TableEntry>> entries;
    std::vector<MsgInplace> inplace;
    std::vector<GlyphLabel> labels;
    std::vector<VramPatch> patches;
    std::vector<NulSep> seps;
};

FileTables read_file(const toml::value& root, const std::string& lang, bool disabled) {
    FileTables f;
    if (!root.is_table()) return f;
    for (const toml::value* e : elements(root, "entry")) {
        if (PSXZorvV4::toml_find(*e, "src_hex") == nullptr) continue;
        const std::vector<uint8_t> src = xlate_hex_bytes(str_or(*e, "src_hex", ""));
        if (src.empty()) continue;
        TableEntry entry{lang_text(*e, lang, ""), 1};
        if (entry.text.empty()) continue;
        const std::string term = str_or(*e, "term", "nul");
        entry.term = term == "ffff" || term == "FFFF" ? 2 : term == "none" ? 0 : 1;
        const uint32_t ram_addr = uint32_t(int_or(*e, "ram_addr", 0));
        if (ram_addr != 0) f.inplace.push_back(MsgInplace{ram_addr, src, entry.text, uint32_t(entry.term), false});
        f.entries.emplace_back(text_key(src.data(), src.size()), entry);
    }
    if (disabled) return f;
    for (const toml::value* e : elements(root, "glyph_label")) {
        if (PSXZorvV4::toml_find(*e, "addr") == nullptr || PSXZorvV4::toml_find(*e, "src_hex") == nullptr) continue;
        GlyphLabel label;
        label.addr = uint32_t(int_or(*e, "addr", 0));
        label.src = xlate_hex_bytes(str_or(*e, "src_hex", ""));
        label.text = lang_text(*e, lang, "");
        label.width = uint32_t(int_or(*e, "width", int64_t(label.src.size())));
        if (label.addr == 0 || label.text.empty() || label.width == 0 || label.width < label.src.size()) continue;
        f.labels.push_back(std::move(label));
    }
    for (const toml::value* e : elements(root, "vram_patch")) {
        if (PSXZorvV4::toml_find(*e, "src_hex") == nullptr) continue;
        VramPatch p;
        // Checked at full width: the rectangle lies in VRAM before its values are narrowed.
        const int64_t x = int_or(*e, "x", -1);
        const int64_t y = int_or(*e, "y", -1);
        const int64_t w = int_or(*e, "w", 0);
        const int64_t h = int_or(*e, "h", 0);
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > 1024 - w || y > 512 - h) continue;
        p.x = int32_t(x);
        p.y = int32_t(y);
        p.w = int32_t(w);
        p.h = int32_t(h);
        p.src = xlate_hex_halfwords(str_or(*e, "src_hex", ""));
        p.dst = xlate_hex_halfwords(lang_text(*e, lang, "_hex"));
        const size_t pixels = size_t(p.w) * size_t(p.h);
        if (p.src.size() != pixels || p.dst.size() != pixels) continue;
        f.patches.push_back(std::move(p));
    }
    for (const toml::value* e : elements(root, "msg_sep")) {
        const uint32_t addr = uint32_t(int_or(*e, "addr", 0));
        if (addr != 0) f.seps.push_back(NulSep{addr, false});
    }
    return f;
}

}  // namespace

void load_tables_locked() {
    XlateState& s = xlate_state();
    s.entries.clear();
    s.glyph_labels.clear();
    s.vram_patches.clear();
    s.inplace.clear();
    s.seps.clear();
    s.glyph_pending = 0;
    s.inplace_pending = 0;
    s.sep_pending = 0;
    s.vram_patch_count = 0;
    for (auto& [key, rec] : s.captures) rec.known = false;

    std::error_code ec;
    if (s.folder.empty() || !std::filesystem::exists(s.folder, ec)) {
        s.apply = false;
        return;
    }
    const bool disabled = s.lang.empty() || s.lang == "jp" || s.lang == "off";
    size_t entries = 0, labels = 0, patches = 0, files = 0;
    std::filesystem::directory_iterator it(s.folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        std::error_code file_ec;
        if (!std::filesystem::is_regular_file(path, file_ec) || path.extension() != ".toml") continue;
        // Tables are found by their folder's name, not named by the player: another user's file, or
        // one in a folder others can write, is passed over.
        const std::filesystem::path base = std::filesystem::path(s.folder).parent_path();
        const std::string relative = (std::filesystem::path(s.folder).filename() / path.filename()).string();
        if (const std::string why = found_file_problem(base.string(), base.string(), relative, path_trust_user());
            !why.empty()) {
            found_file_pass_over(path.string(), why);
            continue;
        }
        FileTables f;
        try {
            f = read_file(PSXZorvV4::parse_toml_file(path), s.lang, disabled);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "[xlate] skipped %s: %s\n", path.string().c_str(),
                         PSXZorvV4::toml_error_line(error).c_str());
            continue;
        }
        for (auto& [key, entry] : f.entries) s.entries[key] = std::move(entry);
        entries += f.entries.size();
        for (auto& m : f.inplace) s.inplace.push_back(std::move(m));
        labels += f.labels.size();
        for (auto& l : f.labels) s.glyph_labels.push_back(std::move(l));
        patches += f.patches.size();
        for (auto& p : f.patches) s.vram_patches.push_back(std::move(p));
        for (auto& n : f.seps) s.seps.push_back(n);
        ++files;
    }
    s.glyph_pending = int32_t(s.glyph_labels.size());
    s.vram_patch_count = int32_t(s.vram_patches.size());
    s.inplace_pending = int32_t(s.inplace.size());
    s.sep_pending = int32_t(s.seps.size());
    s.apply = !disabled && (!s.entries.empty() || !s.glyph_labels.empty() || !s.vram_patches.empty() ||
                            !s.inplace.empty() || !s.seps.empty());
    for (auto& [key, rec] : s.captures) rec.known = s.entries.count(key) != 0;
    std::fprintf(stderr,
                 "[xlate] loaded %zu entries + %zu glyph-labels + %zu vram-patches + %zu msg-inplace from %zu file(s) "
                 "in %s (lang=%s apply=%s)\n",
                 entries, labels, patches, s.inplace.size(), files, s.folder.c_str(), s.lang.c_str(),
                 s.apply ? "on" : "off");
}

extern "C" void text_xlate_init(const char* base, const char* lang) {
    XlateState& s = xlate_state();
    std::lock_guard<std::mutex> lock(g_mtx);
    const char* env = env_switch_text("PSX_LANG");
    if (env != nullptr && *env != '\0') {
        s.lang = env;
    } else if (lang != nullptr && *lang != '\0') {
        s.lang = lang;
    }
    if (base != nullptr && *base != '\0') s.folder = (std::filesystem::path(base) / "translations").string();
    if (const char* capture = env_switch_text("PSX_XLATE_CAPTURE")) {
        if (capture[0] == '1') s.capture = true;
        if (capture[0] == '0') s.capture = false;
    }
    load_tables_locked();
}

extern "C" void text_xlate_set_language(const char* lang) {
    XlateState& s = xlate_state();
    const char* env = env_switch_text("PSX_LANG");
    const std::string wanted = env != nullptr && *env != '\0' ? env : lang != nullptr ? lang : "";
    std::lock_guard<std::mutex> lock(g_mtx);
    if (wanted == s.lang) return;
    s.lang = wanted;
    load_tables_locked();
}

void xlate_state_reset() {
    XlateState& s = xlate_state();
    std::lock_guard<std::mutex> lock(g_mtx);
    s.capture = false;
    s.apply = false;
    s.lang = "en";
    s.folder.clear();
    s.captures.clear();
    s.calls = 0;
    s.hits = 0;
    for (auto& slot : s.ring) slot = 0;
    s.ring_cursor = 0;
    s.allow_nul = -1;
    s.little_endian = -1;
    load_tables_locked();
}
