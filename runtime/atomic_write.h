// Atomic file write: the bytes go to a temporary file beside the destination, flushed to disk and
// renamed over it. A symbolic link the user made on purpose (path_write_target) is written through
// to its target; any other link is replaced by the new file, never followed. An existing file keeps
// its permission bits, a write-protected file is refused, and the folder is synced after the rename.
#pragma once

#include <cstddef>
#include <cstdio>
#include <sys/types.h>
#include <string>
#include <string_view>

namespace psx {

// True on success; on failure the destination is untouched, no temporary remains and *error
// (when given) holds a one-line reason.
bool atomic_write_file(const std::string& path, std::string_view bytes, std::string* error = nullptr);
// The reason of this thread's last write (stage or commit) when it failed, empty after one that
// succeeded: for a caller that learns of a failure through layers that pass on only a flag.
const std::string& atomic_write_last_failure();

// A write whose bytes are complete under the temporary name but not yet in place; several stages
// committed together make one unit of files.
struct AtomicWriteStage {
    std::string temporary;
    std::string target;
};

// Writes the temporary file of `path`; false (nothing left behind, *error set) when that fails.
bool atomic_write_stage(const std::string& path, std::string_view bytes, AtomicWriteStage* stage,
                        std::string* error = nullptr);
// Renames a staged file into place; on failure the temporary is removed and the old file stays.
bool atomic_write_commit(AtomicWriteStage* stage, std::string* error = nullptr);
// Removes a staged temporary that will not be committed.
void atomic_write_discard(AtomicWriteStage* stage);

}  // namespace psx

// Creates a new temporary file for writing beside `base`: "<base>.psxzorv-<pid>.tmp", or, when that
// name is taken, "<base>.psxzorv-<pid>-<n>.tmp" for a small n. Never opens an existing file or a
// link. The open descriptor with *name set, or -1 (errno set) when no fresh name could be made.
int open_fresh_temporary(const char* base, mode_t mode, std::string* name);
// Flushes a stream and its file to disk (fflush, then fsync); 1 on success.
int file_flush_to_disk(FILE* file);

// The entry that a write to `path` replaces: path_write_target's end of the chain (which need not
// exist yet, and is a link only where the chain stopped at one not to be followed). 0 when the
// result does not fit `size`, a link cannot be read or the chain loops.
int atomic_write_target(const char* path, char* target, size_t size);
// 1 when `target` exists and is write-protected (no write permission bit, or not writable by us):
// a protected file is never replaced.
int atomic_write_protected(const char* target);
// Gives the open temporary file `fd` the permission bits and owner of an existing `target`.
void atomic_write_keep_mode(int fd, const char* target);
// Syncs the folder holding `target`, so a completed rename survives a power loss; 1 on success.
int atomic_write_sync_folder(const char* target);
// Removes the temporaries that processes which no longer run left in `folder`; returns how many it
// removed. Only names this program makes are taken: today's marked ones (see open_fresh_temporary),
// and the unmarked "<base>.<pid>.tmp", "<base>.<n>.<pid>.tmp" and "<base>.tmp.<pid>.<n>" of earlier
// versions where `writes_here` (when given) says that the program writes a file named `base` in this
// folder, for a player's "thesis.2023.tmp" looks the same.
int atomic_write_remove_stale(const char* folder, int (*writes_here)(const char* base) = nullptr);
// The same for the folder that a write to `path` puts its temporaries in (the link target's), where
// the file the earlier versions' names belong to is the one at `path`.
int atomic_write_remove_stale_beside(const char* path);
// For tests: a check that makes the write of a matching target fail as a full disk would (null
// clears it).
void atomic_write_set_fault(int (*fails)(const char* target));
// 1 when the installed fault check fails writes to `target`.
int atomic_write_faulted(const char* target);
