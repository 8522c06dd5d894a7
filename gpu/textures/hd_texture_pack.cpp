// Hash-named pack index: key texts, Hashes.ini aliases, the two folder layouts and the pack identity.
#include "gpu/textures/hd_texture_pack.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "runtime/bounded_file.h"
#include "gpu/textures/hd_texture_pack_internal.h"
#include "runtime/crc32.h"

namespace fs = std::filesystem;

namespace {

void error_text(char* buffer, size_t size, const std::string& text) {
    if (buffer != nullptr && size != 0) std::snprintf(buffer, size, "%s", text.c_str());
}

constexpr uint64_t kMaxHashesIni = uint64_t(16) << 20;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool parse_hex(const std::string& text, uint32_t* out) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t value = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        value = value * 16 + uint32_t(digit);
    }
    *out = value;
    return true;
}

bool parse_key_text(const std::string& text, uint32_t* texture_hash, uint32_t* palette_hash) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos || text.find('-', dash + 1) != std::string::npos) return false;
    const std::string palette = text.substr(dash + 1);
    if (!parse_hex(text.substr(0, dash), texture_hash)) return false;
    if (palette.size() == 5) {
        std::string lower = palette;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "index") {
            *palette_hash = 0xFFFFFFFFu;
            return true;
        }
    }
    return parse_hex(palette, palette_hash);
}

// A file name "<key>.png" (extension in any case, no further dot in the stem).
bool parse_png_filename(const std::string& name, uint32_t* texture_hash, uint32_t* palette_hash) {
    if (name.size() < 5) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".png") return false;
    const std::string stem = name.substr(0, name.size() - 4);
    if (stem.find('.') != std::string::npos) return false;
    return parse_key_text(stem, texture_hash, palette_hash);
}

std::string trim(const std::string& text) {
    const char* space = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The aliases of a regular Hashes.ini of at most 16 MiB. A missing file gives none; one that is
// there but cannot be read (larger, a FIFO, a device, unreadable) gives none with a line naming it.
std::map<uint64_t, std::string> read_hashes_ini(const fs::path& path) {
    std::map<uint64_t, std::string> aliases;
    std::string text;
    std::string reason;
    if (!bounded_file_read_text(path.string(), kMaxHashesIni, &text, &reason)) {
        if (errno != ENOENT && errno != ENOTDIR) {
            std::fprintf(stderr, "psxzorv: texture pack: %s ignored, the pictures keep their hash names: %s\n",
                         path.string().c_str(), reason.c_str());
        }
        return aliases;
    }
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        uint32_t t = 0, p = 0;
        if (!parse_key_text(trim(line.substr(0, eq)), &t, &p)) continue;
        const std::string alias = trim(line.substr(eq + 1));
        if (alias.empty()) continue;
        aliases[hd_pack::pack_key(t, p)] = alias;
    }
    return aliases;
}

bool has_key_named_png(const fs::path& root) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        const bool regular = it->is_regular_file(type_ec);
        if (type_ec) return false;
        uint32_t t = 0, p = 0;
        if (regular && parse_png_filename(it->path().filename().string(), &t, &p)) return true;
    }
    return false;
}

// Whether `path`, with every link followed, names something inside the canonical `folder`.
bool resolves_inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    if (ec) return false;
    auto t = target.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++t) {
        if (t == target.end() || *t != *f) return false;
    }
    return true;
}

uint32_t fnv1a_identity(const std::unordered_map<uint64_t, hd_pack::EntryRecord>& index) {
    std::vector<uint64_t> keys;
    keys.reserve(index.size());
    for (const auto& [key, entry] : index) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    uint32_t hash = 0x811C9DC5u;
    for (const uint64_t key : keys) {
        for (int i = 0; i < 8; ++i) {
            hash ^= uint32_t((key >> (8 * i)) & 0xFF);
            hash *= 0x01000193u;
        }
    }
    return hash <= 1 ? 1 : hash;
}

void build(HdTexturePack* pack, const char* root_arg) {
    std::string root_text = root_arg != nullptr ? root_arg : "";
    if (root_text.empty()) {
        const char* env = std::getenv("PSXZORV_HD_TEXTURE_ROOT");
        root_text = env != nullptr ? env : "";
    }
    if (root_text.empty()) throw Failure("HD asset root is unset (PSXZORV_HD_TEXTURE_ROOT)");
    std::error_code ec;
    fs::path root = fs::absolute(fs::path(root_text), ec);
    if (ec || !fs::is_directory(root, ec)) throw Failure("HD asset root is not a directory");
    root = root.lexically_normal();
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();  // "pack/" is "pack"

    fs::path replacement_dir, hashes_ini;
    if (has_key_named_png(root)) {
        replacement_dir = root;
        // The pack's own Hashes.ini, whatever it is, wins over its parent's: one that cannot be read
        // is named, not passed over for another.
        hashes_ini = fs::exists(fs::symlink_status(root / "Hashes.ini", ec)) ? root / "Hashes.ini"
                                                                             : root.parent_path() / "Hashes.ini";
    } else {
        if (!fs::is_regular_file(root / "Hashes.ini", ec))
            throw Failure("no numeric PNGs or Hashes.ini + replacement directory found");
        std::vector<fs::path> found;
        const std::string suffix = "-texture-replacements";
        fs::directory_iterator it(root, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code type_ec;
            const bool folder = it->is_directory(type_ec);
            if (type_ec) break;
            std::string name = it->path().filename().string();
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (folder && name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(it->path());
        }
        if (found.size() != 1) throw Failure("pack root must contain exactly one *-texture-replacements directory");
        replacement_dir = found.front();
        hashes_ini = root / "Hashes.ini";
    }
    // Links are followed, but none may lead out of the pack: a downloaded pack reads only its own files.
    const fs::path real_root = fs::canonical(root, ec);
    if (ec) throw Failure("HD asset root is not a directory");
    if (!resolves_inside(replacement_dir, real_root))
        throw Failure("replacement directory resolves outside the pack folder");
    if (fs::is_regular_file(hashes_ini, ec) && !resolves_inside(hashes_ini, fs::canonical(hashes_ini.parent_path(), ec)))
        throw Failure("Hashes.ini resolves outside the pack folder");
    pack->root = root.string();
    pack->replacement_dir = replacement_dir.lexically_normal().string();

    const std::map<uint64_t, std::string> aliases = read_hashes_ini(hashes_ini);
    pack->alias_count = aliases.size();

    std::vector<fs::path> files;
    fs::directory_iterator it(replacement_dir, ec);
    if (ec) throw Failure("failed to scan replacement directory");
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw Failure("failed to scan replacement directory");
        std::error_code type_ec;
        const fs::file_status status = it->status(type_ec);
        if (type_ec || status.type() == fs::file_type::none || status.type() == fs::file_type::not_found)
            throw Failure("failed to scan replacement directory");
        uint32_t t = 0, p = 0;
        if (fs::is_regular_file(status) && parse_png_filename(it->path().filename().string(), &t, &p))
            files.push_back(it->path());
    }
    if (ec) throw Failure("failed to scan replacement directory");
    if (files.empty()) throw Failure("replacement directory has no numeric PNGs");
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        if (!resolves_inside(file, real_root))
            throw Failure("replacement file resolves outside the pack folder: " + file.filename().string());
        uint32_t t = 0, p = 0;
        parse_png_filename(file.filename().string(), &t, &p);
        ++pack->png_count;
        const uint64_t key = hd_pack::pack_key(t, p);
        auto found = pack->index.find(key);
        if (found != pack->index.end()) {
            if (!found->second.ambiguous) {
                found->second.ambiguous = true;
                ++pack->ambiguous_count;
            }
            continue;
        }
        hd_pack::EntryRecord entry;
        entry.texture_hash = t;
        entry.palette_hash = p;
        entry.path = file.lexically_normal().string();
        const auto alias = aliases.find(key);
        if (alias != aliases.end()) entry.alias = alias->second;
        pack->index.emplace(key, std::move(entry));
        pack->texture_hashes.insert(t);
    }
    pack->identity = fnv1a_identity(pack->index);
}

}  // namespace

HdTexturePack::~HdTexturePack() {
    {
        std::lock_guard<std::mutex> hold(decode.lock);
        decode.stop = true;
    }
    decode.wake.notify_all();
    if (decode.thread.joinable()) decode.thread.join();
}

extern "C" int hd_texture_pack_create(const char* root, HdTexturePack** out, char* message, size_t message_size) {
    if (out == nullptr) {
        error_text(message, message_size, "out_pack is null");
        return 0;
    }
    *out = nullptr;
    if (message != nullptr && message_size != 0) message[0] = '\0';
    HdTexturePack* pack = nullptr;
    try {
        pack = new HdTexturePack();
        build(pack, root);
    } catch (const std::exception& e) {
        delete pack;
        error_text(message, message_size, e.what());
        return 0;
    }
    *out = pack;
    return 1;
}

extern "C" void hd_texture_pack_destroy(HdTexturePack* pack) { delete pack; }

extern "C" void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* out) {
    if (out == nullptr) return;
    *out = HdTexturePackInfo{};
    if (pack == nullptr) return;
    out->root = pack->root.c_str();
    out->replacement_dir = pack->replacement_dir.c_str();
    out->png_count = pack->png_count;
    out->replacement_count = pack->index.size() - pack->ambiguous_count;
    out->ambiguous_count = pack->ambiguous_count;
    out->alias_count = pack->alias_count;
}

extern "C" int hd_texture_pack_lookup(const HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash,
                                      HdTextureEntryInfo* out) {
    if (out != nullptr) *out = HdTextureEntryInfo{};
    if (pack == nullptr) return -1;
    const auto found = pack->index.find(hd_pack::pack_key(texture_hash, palette_hash));
    if (found == pack->index.end()) return 0;
    if (found->second.ambiguous) return 2;
    if (out != nullptr) {
        *out = HdTextureEntryInfo{texture_hash, palette_hash, found->second.path.c_str(), found->second.alias.c_str()};
    }
    return 1;
}

extern "C" uint32_t hd_texture_pack_identity(const HdTexturePack* pack) { return pack != nullptr ? pack->identity : 0; }

extern "C" int hd_texture_pack_has_texture(const HdTexturePack* pack, uint32_t texture_hash) {
    return pack != nullptr && pack->texture_hashes.count(texture_hash) != 0 ? 1 : 0;
}

extern "C" uint32_t hd_texture_crc32_words_le(const uint16_t* words, size_t count) {
    if (words == nullptr || count == 0) return 0;
    uint32_t crc = 0xFFFFFFFFu;
    uint8_t chunk[512];
    size_t fill = 0;
    for (size_t i = 0; i < count; ++i) {
        chunk[fill++] = uint8_t(words[i] & 0xFF);
        chunk[fill++] = uint8_t(words[i] >> 8);
        if (fill == sizeof chunk) {
            crc = crc32_update(crc, chunk, fill);
            fill = 0;
        }
    }
    if (fill != 0) crc = crc32_update(crc, chunk, fill);
    return ~crc;
}

extern "C" uint32_t hd_texture_hash_clut(const uint16_t* vram, size_t vram_words, int clut_x, int clut_y, int depth) {
    if (vram == nullptr || vram_words < 524288 || (depth != 0 && depth != 1)) return 0;
    const int entries = depth == 0 ? 16 : 256;
    uint16_t palette[256];
    const size_t row = size_t((unsigned(clut_y)) % 512) * 1024;
    for (int i = 0; i < entries; ++i) palette[i] = vram[row + (unsigned(clut_x) + unsigned(i)) % 1024];
    return hd_texture_crc32_words_le(palette, size_t(entries));
}
