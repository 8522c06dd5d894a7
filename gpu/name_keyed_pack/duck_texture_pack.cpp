// Name-keyed replacement packs: opening the folder, the index of replacement files and the counters.
#include "gpu/name_keyed_pack/duck_texture_pack.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

#include "gpu/name_keyed_pack/duck_pack_internal.h"
#include "platform/paths/utf8_bytes.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNotes = 2048;
constexpr uint64_t kMaxScanned = 1048576;
constexpr int kMaxDepth = 16;

void write_message(char* message, size_t size, const std::string& text) {
    if (message != nullptr && size != 0) std::snprintf(message, size, "%s", text.c_str());
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string lowered(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

void set_defaults(DuckTexturePackConfig& c) {
    c = DuckTexturePackConfig{};
    c.DumpTextureWidthThreshold = 16;
    c.DumpTextureHeightThreshold = 16;
    c.DumpVRAMWriteWidthThreshold = 128;
    c.DumpVRAMWriteHeightThreshold = 128;
    c.DumpVRAMWriteForceAlphaChannel = true;
    c.ReducePaletteRange = true;
}

// Lists the candidate replacement files below replacement_dir, notes the files it passes over.
std::vector<fs::path> scan(DuckTexturePack& pack) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    if (!fs::is_directory(pack.replacement_dir, ec)) {
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw duck_pack::OpenFailure{"cannot inspect replacement directory: " + ec.message()};
        return candidates;
    }
    fs::recursive_directory_iterator it(pack.replacement_dir, fs::directory_options::skip_permission_denied, ec);
    uint64_t visited = 0;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (++visited > kMaxScanned) throw duck_pack::OpenFailure{"texture replacement directory scan limit exceeded"};
        std::error_code status_ec;
        const fs::file_status status = it->symlink_status(status_ec);
        if (it.depth() >= kMaxDepth) {
            duck_pack::note(pack, "replacement nesting exceeds 16 levels");
            if (fs::is_directory(status)) it.disable_recursion_pending();
            continue;
        }
        // Links are neither followed into folders nor taken as files: a pack holds its own files.
        if (!fs::is_regular_file(status)) continue;
        const std::string name = launcher_artwork::utf8_bytes(it->path().filename());
        if (!starts_with(name, "texupload-") && !starts_with(name, "texpage-") && !starts_with(name, "vram-write-"))
            continue;
        if (!duck_texture_names::image_extension(it->path())) {
            duck_pack::note(pack, "unsupported replacement image format");
            continue;
        }
        if (candidates.size() >= duck_pack::kMaxEntries)
            throw duck_pack::OpenFailure{"texture replacement file limit (262144) exceeded"};
        candidates.push_back(it->path());
    }
    if (ec) throw duck_pack::OpenFailure{"cannot scan replacement directory: " + ec.message()};
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

void open_pack(DuckTexturePack& pack, const char* root_text) {
    std::error_code ec;
    fs::path root = fs::absolute(fs::path(root_text), ec);
    if (ec) throw duck_pack::OpenFailure{"texture pack root is not a directory"};
    root = root.lexically_normal();
    if (root.filename().empty() && root.has_parent_path() && root != root.root_path()) root = root.parent_path();
    const fs::file_status status = fs::status(root, ec);
    if (fs::exists(status) && !fs::is_directory(status)) throw duck_pack::OpenFailure{"texture pack root is not a directory"};
    if (lowered(launcher_artwork::utf8_bytes(root.filename())) == "replacements") {
        pack.replacement_dir = root;
        root = root.parent_path();
    } else {
        pack.replacement_dir = root / "replacements";
    }
    pack.root = launcher_artwork::utf8_bytes(root);
    pack.dump_dir = root / "dumps";
    for (const fs::path& path : scan(pack)) {
        DuckTextureKey key{};
        const std::string name = launcher_artwork::utf8_bytes(path.filename());
        if (duck_texture_parse_name(name.c_str(), &key) != 1) {
            duck_pack::note(pack, "invalid or unsupported replacement filename");
            continue;
        }
        duck_pack::add_entry(pack, key, path);
    }
    duck_pack::read_config(pack);
}

void append(std::string& text, const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += "; ";
    text += part;
}

}  // namespace

namespace duck_pack {

void note(DuckTexturePack& pack, const std::string& text) {
    ++pack.note_count;
    if (pack.notes.size() >= kMaxNotes) return;
    if (!pack.notes.empty()) pack.notes += "; ";
    pack.notes += text;
}

void add_entry(DuckTexturePack& pack, const DuckTextureKey& key, const fs::path& path) {
    const std::string name = duck_texture_names::stem(key);
    const auto found = pack.names.find(name);
    if (found != pack.names.end()) {
        Entry& first = pack.entries[found->second];
        if (!first.ambiguous) {
            first.ambiguous = true;
            ++pack.ambiguous_count;
        }
        return;
    }
    if (pack.entries.size() >= kMaxEntries) throw OpenFailure{"texture replacement entry limit (262144) exceeded"};
    const uint32_t index = static_cast<uint32_t>(pack.entries.size());
    pack.names.emplace(name, index);
    if (key.source_kind == 1) {
        const uint64_t rect = (uint64_t{key.region_x} << 48) | (uint64_t{key.region_y} << 32) |
                              (uint64_t{key.region_width} << 16) | key.region_height;
        PageGroup& group = pack.page_index[key.texture_format][rect];
        group.x = key.region_x;
        group.y = key.region_y;
        group.width = key.region_width;
        group.height = key.region_height;
        group.by_hash[key.texture_hash].push_back(index);
    } else {
        pack.upload_index[key.texture_format][key.texture_hash].push_back(index);
    }
    pack.entries.push_back(Entry{key, launcher_artwork::utf8_bytes(path), false});
}

}  // namespace duck_pack

extern "C" int duck_texture_pack_create(const char* root, DuckTexturePack** out, char* message, size_t message_size) {
    if (out != nullptr) *out = nullptr;
    if (out == nullptr || root == nullptr || root[0] == '\0') {
        write_message(message, message_size, "texture pack root is unset");
        return 0;
    }
    DuckTexturePack* pack = nullptr;
    try {
        pack = new DuckTexturePack();
        set_defaults(pack->config);
        open_pack(*pack, root);
    } catch (const duck_pack::OpenFailure& failure) {
        delete pack;
        write_message(message, message_size, failure.text);
        return 0;
    } catch (const std::bad_alloc&) {
        delete pack;
        write_message(message, message_size, "texture pack allocation failed");
        return 0;
    } catch (const fs::filesystem_error& error) {
        delete pack;
        write_message(message, message_size, std::string("cannot scan replacement directory: ") + error.code().message());
        return 0;
    }
    *out = pack;
    return 1;
}

extern "C" void duck_texture_pack_destroy(DuckTexturePack* pack) {
    if (pack == nullptr) return;
    duck_texture_pack_flush_dumps(pack, nullptr, 0);
    duck_pack::stop_worker(*pack);
    delete pack;
}

extern "C" void duck_texture_pack_get_info(DuckTexturePack* pack, DuckTexturePackInfo* info) {
    if (info == nullptr) return;
    *info = DuckTexturePackInfo{};
    if (pack == nullptr) return;
    pack->message = pack->notes;
    append(pack->message, pack->dump_error);
    {
        std::lock_guard<std::mutex> hold(pack->worker.mutex);
        info->decoded_images = pack->worker.decoded_images;
        info->decode_evictions = pack->worker.decode_evictions;
        info->decoded_bytes = pack->worker.decoded_bytes;
        append(pack->message, pack->worker.error);
    }
    info->root = pack->root.c_str();
    info->message = pack->message.c_str();
    info->replacement_count = pack->entries.size();
    info->ambiguous_count = pack->ambiguous_count;
    info->ignored_count = pack->note_count;
    info->snapshot_bytes = pack->snapshot_bytes;
    info->dumped_textures = pack->dumped_textures;
    for (const auto& source : pack->sources) {
        if (source->owner != pack || !source->pending || source->records.empty()) continue;
        ++info->pending_dump_sources;
        info->pending_palette_records += source->records.size();
    }
}

extern "C" void duck_texture_pack_get_config(const DuckTexturePack* pack, DuckTexturePackConfig* config) {
    if (config == nullptr) return;
    *config = pack != nullptr ? pack->config : DuckTexturePackConfig{};
}

extern "C" int duck_texture_pack_linear_filter(const DuckTexturePack* pack) {
    return pack != nullptr && pack->config.ReplacementScaleLinearFilter ? 1 : 0;
}

extern "C" uint64_t duck_texture_pack_revision(const DuckTexturePack* pack) {
    return pack != nullptr ? pack->revision : 0;
}
