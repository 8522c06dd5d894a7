// Install validation: finds the pack folder for a game id, opens it with the name-keyed reader and
// validates every replacement image's name, size, decoding and scale.
#include "gpu/hd_textures/hd_textures_session.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gpu/name_keyed_pack/duck_texture_pack.h"
#include "gpu/textures/texture_image.h"

namespace fs = std::filesystem;

namespace {

GpuHdPackIdsReader s_pack_ids_reader = nullptr;

void put(char* buffer, size_t size, const std::string& text) {
    if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%s", text.c_str());
}

// Letters and digits only, upper case.
std::string normalised(const std::string& id) {
    std::string out;
    for (const unsigned char c : id) {
        if (std::isalnum(c)) out += char(std::toupper(c));
    }
    return out;
}

constexpr int kMaxEntries = 4096;
constexpr int kMaxDepth = 3;
constexpr uintmax_t kMaxImageBytes = uintmax_t(64) << 20;
constexpr uintmax_t kMaxTotalBytes = uintmax_t(4) << 30;
constexpr size_t kMaxImages = 65536;

// A folder holding "replacements" that targets the id through texture-pack.toml or its own name.
bool candidate(const fs::path& folder, const std::string& id) {
    if (!fs::is_directory(folder / "replacements")) return false;
    const fs::path manifest = folder / "texture-pack.toml";
    if (fs::is_regular_file(manifest)) {
        std::vector<std::string> ids;
        std::string error = "texture-pack.toml cannot be read";
        if (s_pack_ids_reader == nullptr || !s_pack_ids_reader(manifest.string(), &ids, &error))
            throw std::runtime_error(error);
        for (const std::string& game : ids) {
            if (normalised(game) == id) return true;
        }
        return false;
    }
    return normalised(folder.filename().string()) == id;
}

// The one pack folder below `selected` for the id; throws the reason otherwise.
fs::path find_pack(const fs::path& selected, const std::string& game_id) {
    const std::string id = normalised(game_id);
    if (candidate(selected, id)) return selected;
    std::vector<fs::path> found;
    int entries = 0;
    for (auto it = fs::recursive_directory_iterator(selected); it != fs::recursive_directory_iterator(); ++it) {
        if (++entries > kMaxEntries) throw std::runtime_error("Folder scan limit reached; select the pack folder itself.");
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        const bool folder = !entry.is_symlink() && entry.is_directory();
        if (!folder || it.depth() > kMaxDepth || name == "replacements" || name == "dumps") {
            if (folder) it.disable_recursion_pending();
            continue;
        }
        if (candidate(entry.path(), id)) found.push_back(entry.path());
    }
    if (found.empty()) {
        throw std::runtime_error("Incompatible or unidentified pack: no target for " + game_id +
                                 ". Select a matching game-ID folder or a pack declaring game_ids in "
                                 "texture-pack.toml.");
    }
    if (found.size() > 1) throw std::runtime_error("Several compatible packs found; select the desired pack folder.");
    return found.front();
}

bool image_file(const fs::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".webp";
}

// Opens the pack once with the name-keyed reader; its replacement count, or throws its message.
uint64_t open_pack(const fs::path& pack) {
    char message[1024] = "";
    DuckTexturePack* reader = nullptr;
    if (!duck_texture_pack_create(pack.c_str(), &reader, message, sizeof message)) throw std::runtime_error(message);
    DuckTexturePackInfo info{};
    duck_texture_pack_get_info(reader, &info);
    const uint64_t count = info.replacement_count;
    const std::string text = info.message != nullptr ? info.message : "";
    const bool ambiguous = info.ambiguous_count != 0;
    duck_texture_pack_destroy(reader);
    if (ambiguous || !text.empty()) throw std::runtime_error(text.empty() ? "Ambiguous replacement names." : text);
    return count;
}

// Name, size, decoding and scale of one replacement image; throws the reason it is refused.
void validate_image(const fs::directory_entry& entry, size_t count, uintmax_t total) {
    const std::string name = entry.path().filename().string();
    DuckTextureKey key{};
    if (duck_texture_parse_name(name.c_str(), &key) != 1) throw std::runtime_error("Invalid replacement filename: " + name);
    const uintmax_t size = entry.file_size();
    if (size < 1 || size > kMaxImageBytes || total > kMaxTotalBytes || count > kMaxImages)
        throw std::runtime_error("Replacement image exceeds installer limits.");
    std::vector<uint8_t> bytes;
    if (!texture_image_read_file(entry.path().string(), &bytes)) throw std::runtime_error("Invalid image " + name + ": ");
    DecodedTextureImage image;
    std::string error;
    if (!texture_image_decode(bytes.data(), bytes.size(), kMaxImageBytes, &image, &error))
        throw std::runtime_error("Invalid image " + name + ": " + error);
    const bool whole = image.width % key.region_width == 0 && image.height % key.region_height == 0;
    if (!whole || image.width / key.region_width != image.height / key.region_height || image.width == 0)
        throw std::runtime_error("Replacement image has an incompatible scale: " + name);
}

// The number of validated image files under the pack's "replacements"; throws the first refusal.
size_t count_images(const fs::path& pack) {
    size_t count = 0;
    uintmax_t total = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(pack / "replacements")) {
        if (entry.is_symlink()) throw std::runtime_error("Linked replacement files are not supported.");
        if (!entry.is_regular_file() || !image_file(entry.path())) continue;
        total += entry.file_size();
        validate_image(entry, ++count, total);
    }
    return count;
}

}  // namespace

void gpu_hd_textures_set_pack_ids_reader(GpuHdPackIdsReader reader) { s_pack_ids_reader = reader; }

extern "C" int gpu_hd_textures_validate_install(const char* folder, const char* game_id, char* pack_path,
                                                size_t pack_size, char* status, size_t status_size) {
    put(pack_path, pack_size, "");
    put(status, status_size, "");
    if (folder == nullptr || folder[0] == '\0') {
        put(status, status_size, "No texture pack installed");
        return 0;
    }
    std::error_code ec;
    fs::path selected = folder;
    if (!fs::is_directory(selected, ec)) {
        put(status, status_size, "No texture pack installed - selected folder is missing.");
        return 0;
    }
    if (selected.filename() == "replacements") selected = selected.parent_path();
    const std::string id = game_id != nullptr ? game_id : "";
    try {
        const fs::path pack = fs::absolute(find_pack(selected, id));
        const uint64_t replacements = open_pack(pack);
        const size_t images = count_images(pack);
        if (images == 0) {
            put(status, status_size, "No texture pack installed");
            return 0;
        }
        if (images != replacements) throw std::runtime_error("Incomplete or aliased pack: replacement/image counts differ.");
        const std::string text = pack.string();
        if (pack_path == nullptr || text.size() + 1 > pack_size) throw std::runtime_error("Selected path is too long.");
        put(pack_path, pack_size, text);
        put(status, status_size,
            "Installed - " + std::to_string(images) + " validated images; target " + id +
                ". Asset coverage depends on the pack.");
        return 1;
    } catch (const std::exception& e) {
        put(status, status_size, std::string("Not installed - ") + e.what());
        return 0;
    }
}
