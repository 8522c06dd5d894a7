// What an overlay unit file says of itself, read from its ELF image without running any of it, and
// the checks a unit passes before it may be opened: a file of the product's user in folders, up to
// the data folder above the cache root, that no other user can write.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct OverlayUnitFacts {
    bool has_abi = false;  // an overlay_abi export
    uint32_t abi = 0;      // the value it returns (0 without the export)
    bool has_pair_id = false;
    uint64_t pair_id = 0;
};

// Reads the overlay_abi and overlay_pair_id exports of the x86-64 ELF shared object open at `fd`
// and the constant each returns, from their machine code. Empty when both could be read (or are
// absent), else the reason.
std::string overlay_unit_read_facts(int fd, OverlayUnitFacts* facts);
// The same for the file at `path` (never through a link).
std::string overlay_unit_read_facts_at(const char* path, OverlayUnitFacts* facts);
// Why the unit at `path` may not be opened by `user`, or empty: the file must be a regular file of
// `user`, writable by neither its group nor others, and so must every folder from its own up to
// the data folder that holds `root` (when the file lies below `root`; else its own folder only),
// which may also belong to root.
std::string overlay_unit_trust_problem(const std::string& path, const std::string& root, uid_t user);
// The trust test above for the product's user and the cache root, then the facts: empty when the
// unit may be opened, else one line naming the file and why.
std::string overlay_unit_inspect(const char* path, OverlayUnitFacts* facts);
