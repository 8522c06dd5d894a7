// Stand-in until the replacement-texture pack readers are built: the session's folder and switches,
// the folder layout it prepares, an install check that finds the pack folder and checks the
// replacement files' links and sizes without decoding them, and a residency that is always empty.
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_session.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Session {
    std::string root;
    int replacements = 0;
    int dumps = 0;
};

std::optional<Session> s_session;
GpuHdPackIdsReader s_pack_ids_reader = nullptr;
uint64_t s_generation = 0;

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
        if (s_pack_ids_reader == nullptr || !s_pack_ids_reader(manifest.string(), &ids))
            throw std::runtime_error("The pack's texture-pack.toml cannot be read.");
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

// The number of image files under the pack's "replacements"; throws the reason a file is refused.
size_t count_images(const fs::path& pack) {
    size_t count = 0;
    uintmax_t total = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(pack / "replacements")) {
        if (entry.is_symlink()) throw std::runtime_error("Linked replacement files are not supported.");
        if (!entry.is_regular_file() || !image_file(entry.path())) continue;
        const uintmax_t size = entry.file_size();
        total += size;
        if (size < 1 || size > kMaxImageBytes || total > kMaxTotalBytes || ++count > kMaxImages)
            throw std::runtime_error("Replacement image exceeds installer limits.");
    }
    return count;
}

}  // namespace

void gpu_hd_textures_set_pack_ids_reader(GpuHdPackIdsReader reader) { s_pack_ids_reader = reader; }

extern "C" int gpu_hd_textures_configure(const char* path, int replacements, int dumps, char* error,
                                         size_t error_size) {
    put(error, error_size, "");
    const std::string root = path != nullptr ? path : "";
    if (root.empty()) {
        if (replacements != 0 || dumps != 0) {
            put(error, error_size, "Select an external texture-pack directory.");
            return 0;
        }
        gpu_hd_textures_shutdown();
        return 1;
    }
    fs::path base = root;
    if (base.filename() == "replacements") base = base.parent_path();
    std::error_code ec;
    fs::create_directories(base / "replacements", ec);
    if (!ec) fs::create_directories(base / "dumps", ec);
    if (ec) {
        put(error, error_size, ec.message());
        return 0;
    }
    s_session = Session{root, replacements != 0, dumps != 0};
    ++s_generation;
    return 1;
}

extern "C" void gpu_hd_textures_set_dump_enabled(int on) {
    if (s_session) s_session->dumps = on != 0;
}

extern "C" int gpu_hd_textures_reload(char* error, size_t error_size) {
    if (!s_session) {
        put(error, error_size, "No texture-pack session is active.");
        return 0;
    }
    const Session session = *s_session;
    return gpu_hd_textures_configure(session.root.c_str(), session.replacements, session.dumps, error, error_size);
}

// No pack is read, so none is active for tracking: nothing to save, nothing matches on load.
extern "C" int gpu_hd_textures_residency_save(uint8_t** buffer, size_t* size) {
    *buffer = nullptr;
    *size = 0;
    return 0;
}

extern "C" int gpu_hd_textures_residency_load(const uint8_t*, size_t) { return 0; }

extern "C" void gpu_hd_textures_shutdown(void) {
    s_session.reset();
    ++s_generation;
}

extern "C" int gpu_hd_textures_active(void) {
    return s_session ? (s_session->replacements != 0 ? 1 : s_session->dumps) : 0;
}

extern "C" int gpu_hd_textures_dump_enabled(void) { return s_session ? s_session->dumps : 0; }

// Nothing is loaded, drawn or dumped yet: the counters, the format and the diagnostic stay empty.
extern "C" void gpu_hd_textures_get_diag(GpuHdTexturesDiag* out) {
    *out = GpuHdTexturesDiag{};
    if (!s_session) return;
    put(out->root, sizeof out->root, s_session->root);
    out->active = gpu_hd_textures_active();
    out->replacements = s_session->replacements;
    out->dump = s_session->dumps;
}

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
        const size_t images = count_images(pack);
        if (images == 0) {
            put(status, status_size, "No texture pack installed");
            return 0;
        }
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
