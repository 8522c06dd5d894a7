// Program, data and per-user folders, and the small path helpers of start-up.
#include "config/folders.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "runtime/found_files.h"
#include "runtime/path_trust.h"
#include "runtime/program_file.h"

namespace fs = std::filesystem;

namespace {

fs::path s_data_dir;

bool exists_quietly(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

fs::path parent_of_absolute(const char* text) {
    if (text == nullptr || text[0] == 0) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(text), ec);
    if (ec) return {};
    return absolute.parent_path();
}

}  // namespace

const fs::path& psx_data_dir(void) { return s_data_dir; }
void psx_set_data_dir(const fs::path& folder) { s_data_dir = folder; }

fs::path exe_dir_from_argv(const char* argv0) {
    fs::path dir = parent_of_absolute(std::getenv("APPIMAGE"));
    if (dir.empty()) dir = exe_file_from_argv(argv0).parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

fs::path exe_file_from_argv(const char* argv0) {
    const fs::path path(program_file_from_argv(argv0));
    if (path.empty() || path.has_root_directory()) return path;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? fs::path() : absolute;
}

fs::path user_dir_from_argv(const char* argv0) {
    return s_data_dir.empty() ? exe_dir_from_argv(argv0) : s_data_dir;
}

fs::path default_memcard_dir(const char* argv0) { return user_dir_from_argv(argv0); }

void seed_user_file_from_exe_dir(const char* argv0, const char* name) {
    if (s_data_dir.empty()) return;
    const fs::path destination = s_data_dir / name;
    const fs::path source = exe_dir_from_argv(argv0) / name;
    std::error_code ec;
    if (exists_quietly(destination) || !fs::is_regular_file(source, ec)) return;
    if (!program_folder_entry_trusted(exe_dir_from_argv(argv0), name)) return;
    fs::copy_file(source, destination, ec);
}

fs::path find_upward(const fs::path& start, const fs::path& relative) {
    std::error_code ec;
    fs::path folder = fs::absolute(start, ec);
    if (ec) folder = fs::current_path(ec);
    if (!fs::is_directory(folder, ec)) folder = folder.parent_path();
    while (!folder.empty()) {
        if (exists_quietly(folder / relative)) return folder;
        const fs::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) break;
        folder = parent;
    }
    return {};
}

fs::path find_upward_trusted(const fs::path& start, const fs::path& relative, uid_t user) {
    std::error_code ec;
    fs::path folder = fs::absolute(start, ec);
    if (ec) folder = fs::current_path(ec);
    // Climbed as the folders lie on disc: the parent of "work/../bin" is not "work/..", whose
    // parent would be the working folder.
    if (fs::path real = fs::weakly_canonical(folder, ec); !ec) folder = real;
    if (!fs::is_directory(folder, ec)) folder = folder.parent_path();
    const std::string start_folder = folder.string();
    for (bool first = true; !folder.empty(); first = false) {
        if (exists_quietly(folder / relative)) {
            const std::string why = found_file_problem(start_folder, folder.string(), relative.string(), user);
            if (why.empty()) return folder;
            std::fprintf(stderr, "psxzorv: passing over %s found %s the program folder: %s\n",
                         (folder / relative).c_str(), first ? "in" : "above", why.c_str());
        }
        const fs::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) break;
        folder = parent;
    }
    return {};
}

bool program_folder_entry_trusted(const fs::path& program_folder, const fs::path& relative) {
    const std::string why = path_trust_problem_below(program_folder.string(), relative.string(), path_trust_user());
    if (why.empty()) return true;
    std::fprintf(stderr, "psxzorv: passing over %s found in the program folder: %s\n",
                 (program_folder / relative).c_str(), why.c_str());
    return false;
}

fs::path resolve_existing_runtime_path(const char* name, const char* argv0) {
    if (name == nullptr || name[0] == 0) return {};
    const fs::path path(name);
    if (path.is_absolute()) return exists_quietly(path) ? path : fs::path();
    std::error_code ec;
    const fs::path found = find_upward_trusted(exe_dir_from_argv(argv0), path, path_trust_user());
    if (found.empty()) return {};
    const fs::path absolute = fs::absolute(found / path, ec);
    return ec ? found / path : absolute;
}

fs::path anchor_on_exe_dir(const char* argv0, const fs::path& path) {
    if (path.empty()) return path;
    return PSXZorvV4::host_resolve(user_dir_from_argv(argv0), path);
}

fs::path anchor_card_path(const char* argv0, const fs::path& path) {
    if (path.empty() || path.has_root_directory()) return path;
    return anchor_on_exe_dir(argv0, path).lexically_normal();
}

namespace PSXZorvV4 {

fs::path host_resolve(const fs::path& base, const fs::path& path) {
    fs::path result = path.has_root_directory() ? path : base / path;
    if (!result.has_root_directory()) result = fs::absolute(result);
    return result;
}

}  // namespace PSXZorvV4

namespace {

bool inside(const fs::path& relative) {
    return !relative.empty() && !relative.has_root_directory() && *relative.begin() != "..";
}

}  // namespace

fs::path relative_to_folder(const fs::path& path, const fs::path& folder, const fs::path& install_root) {
    if (path.empty() || folder.empty() || !path.has_root_directory()) return path;
    std::error_code ec;
    const fs::path resolved_folder = fs::weakly_canonical(folder, ec);
    if (ec) return path;
    const fs::path resolved_path = fs::weakly_canonical(path, ec);
    if (ec) return path;
    const fs::path relative = resolved_path.lexically_relative(resolved_folder);
    if (inside(relative)) return relative;
    if (relative.empty() || relative.has_root_directory() || *relative.begin() != "..") return path;
    if (install_root.empty()) return path;
    const fs::path resolved_root = fs::weakly_canonical(install_root, ec);
    if (ec || resolved_folder.parent_path() != resolved_root) return path;
    return inside(resolved_path.lexically_relative(resolved_root)) ? relative : path;
}
