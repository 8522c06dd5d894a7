// Program, data and per-user folders, and the small path helpers of start-up.
#pragma once

#include <sys/types.h>

#include <filesystem>

// The process-wide data folder (--data-dir); empty when none was given.
const std::filesystem::path& psx_data_dir(void);
void psx_set_data_dir(const std::filesystem::path& folder);

// The folder of the file APPIMAGE names when set, else the folder of exe_file_from_argv; ".".
std::filesystem::path exe_dir_from_argv(const char* argv0);
// program_file_from_argv made absolute: argv[0] when it holds a slash, else the running
// executable itself (empty when the system cannot say).
std::filesystem::path exe_file_from_argv(const char* argv0);
// The data folder when set, else the program folder.
std::filesystem::path user_dir_from_argv(const char* argv0);
std::filesystem::path default_memcard_dir(const char* argv0);
// Copies the program folder's regular file `name` into the data folder when the data folder has no
// entry of that name; only while a data folder is set, and only a file program_folder_entry_trusted
// accepts. Errors are ignored.
void seed_user_file_from_exe_dir(const char* argv0, const char* name);
// Whether the entry `relative` in the program folder may be trusted (path_trust_problem_below: it,
// its folders and the program folder belong to the product's user or root and no other user can
// write them); one that may not is named on standard error with the reason.
bool program_folder_entry_trusted(const std::filesystem::path& program_folder, const std::filesystem::path& relative);
// An absolute path to an existing entry for `name` (beside the program or in a folder above it that
// the product's user may trust, find_upward_trusted).
std::filesystem::path resolve_existing_runtime_path(const char* name, const char* argv0);
// A relative path joined to the per-user folder; empty and absolute paths unchanged.
std::filesystem::path anchor_on_exe_dir(const char* argv0, const std::filesystem::path& path);
// As anchor_on_exe_dir, lexically normalised, for a relative path; absolute paths unchanged.
std::filesystem::path anchor_card_path(const char* argv0, const std::filesystem::path& path);
// The first folder from `start` upwards in which `relative` exists, or an empty path.
std::filesystem::path find_upward(const std::filesystem::path& start, const std::filesystem::path& relative);
// As find_upward, but a match counts only when `user` may trust it: the entry, the folders of
// `relative` and every folder from the one it was found in down to `start` (included when the match
// is in `start` itself) belong to `user` or root and neither group nor others can write them. A
// match passed over is named on standard error with the reason, and the search goes on upwards.
std::filesystem::path find_upward_trusted(const std::filesystem::path& start, const std::filesystem::path& relative,
                                          uid_t user);

namespace PSXZorvV4 {
// `path` made absolute against `base` (then the working folder); no existence test. Throws the
// file-system error when the working folder cannot be read.
std::filesystem::path host_resolve(const std::filesystem::path& base, const std::filesystem::path& path);
}  // namespace PSXZorvV4

// `path` relative to `folder` when it lies inside it (or, with an install root that is the
// folder's parent, in that root); otherwise `path` unchanged.
std::filesystem::path relative_to_folder(const std::filesystem::path& path, const std::filesystem::path& folder,
                                         const std::filesystem::path& install_root);
