// Whether a file or folder may be trusted by the product's user: it belongs to that user (or to
// root where allowed) and neither its group nor other users can write it; and the folders and files
// the product makes, which are such entries whatever the umask; and how a file is opened for writing
// so that a name another user planted is never written through.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

// The product's user: the effective user of the process.
uid_t path_trust_user(void);
// Why an entry `path` with status `st` is not to be trusted by `user` (its owner neither `user`
// nor, with `root_may_own`, root; or writable by its group or by others); empty when it may be.
std::string path_trust_problem(const std::string& path, const struct stat& st, uid_t user, bool root_may_own);
// The same for the entry at `path` itself (a link is judged as a link, and refused); also empty
// when nothing is wrong, else the reason, naming the entry.
std::string path_trust_problem_at(const std::string& path, uid_t user, bool root_may_own);
// Why the entry `relative` below `folder` is not to be trusted by `user`: the entry itself (a link
// is refused), each folder of `relative` between them and `folder` itself (which may be reached
// through a link) must each belong to `user` or root and be writable by neither group nor others.
// Empty when they all pass, else the first reason, naming the entry.
std::string path_trust_problem_below(const std::string& folder, const std::string& relative, uid_t user);
// Creates `folder` and its missing parents, each with mode 0755 whatever the umask: neither group
// nor others can write a folder the product makes. Folders that exist are left as they are. 0, or
// the errno of the first step that failed.
int path_make_folders(const std::string& folder);
// The entry a write to `path` lands on: `path` itself, or, while that is a symbolic link the user
// made on purpose, where it leads, hop by hop. A link counts as made on purpose when it belongs to
// the user and lies in a folder that belongs to the user or root and that neither group nor others
// can write; the chain stops at any other link, and *at_link (when given) then says so: that link
// is never written through. Empty when a link cannot be read or the chain loops.
std::string path_write_target(const std::string& path, bool* at_link = nullptr);
// Opens `path` for writing with the open flags `flags` (O_WRONLY or O_RDWR, and any of O_APPEND,
// O_TRUNC, O_EXCL), creating a missing file with mode 0644 whatever the umask, as path_create_file
// does: links are followed only as path_write_target allows (ELOOP at any other link), only a
// regular file is opened or truncated (EINVAL for a FIFO, a device or a socket, EISDIR for a
// folder), and opening never waits on one. The descriptor returned (closed on exec) reads and writes
// in the ordinary blocking way. With O_EXCL a new file is made at `path` itself (EEXIST for any
// entry there, a link included). -1, errno set, on failure.
int path_create_descriptor(const char* path, int flags);
// Opens `path` for writing as std::fopen does with a write mode `how` ("w", "wb", "wx", "wbx", "a",
// "ab"), except that a file it creates gets mode 0644 whatever the umask: neither group nor others
// can write a file the product makes. A file that exists keeps its mode. Links, FIFOs and other
// entries that are not regular files are treated as path_create_descriptor treats them. Null, errno
// set, on failure.
FILE* path_create_file(const char* path, const char* how);
// Adds group and other write to the process's umask (keeping what it already masks), so that what
// any part of the product or a tool it starts creates can be written by its user alone. Called
// first thing at process entry.
void path_mask_others_write(void);
