// Test discs: scratch folders, hand-built ISO9660 images, and discs mastered with xorriso, our
// discmaster tool and chdman.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace disc_test {

using Bytes = std::vector<uint8_t>;

using ScratchDir = testsupport::ScratchDir;
using testsupport::read_bytes;
using testsupport::write_bytes;

inline void write_file(const std::string& path, const std::string& text) { testsupport::write_text(path, text); }

// Runs a program with its arguments (no shell); true when it exits with status 0.
inline bool run_program(const std::vector<std::string>& argv) { return testsupport::run_child(argv).status == 0; }

// A directory record: length, extent, size, flags, identifier.
Bytes directory_record(const std::string& id, uint32_t lba, uint32_t size, bool is_dir);

// A cooked image of `sectors` 2048-byte sectors with a primary volume descriptor at 16 whose root
// directory is at `root_lba` with `root_size` bytes; the caller fills the directory and files.
Bytes cooked_image(uint32_t sectors, const std::string& volume_id, uint32_t root_lba, uint32_t root_size);
void put(Bytes& image, uint64_t offset, const Bytes& bytes);
void put_text(Bytes& image, uint64_t offset, const std::string& text);

// A cooked ISO9660 image: root directory at LBA 18, one optional subdirectory at LBA 19, files from
// LBA 20 on. A file name with "/" goes into the subdirectory; names get the ";1" suffix.
struct IsoFile {
    std::string name;
    std::string content;
};
Bytes build_iso(const std::vector<IsoFile>& files, const std::string& volume_id = "TEST");

// A raw sector: sync, BCD header of lba + 150 with `mode`, and for mode 2 a data subheader; the user
// data at 16 (mode 1) or 24 (mode 2).
Bytes raw_sector(uint32_t lba, uint8_t mode, const uint8_t* user);
// Wraps a cooked image into raw sectors of the given mode.
Bytes raw_image(const Bytes& cooked, uint8_t mode);
// A file of `size` bytes that reads as zeros past `head`, without storing them.
void write_sparse(const std::string& path, const Bytes& head, uint64_t size);

// A PS-X EXE-shaped file: a 2048-byte header ("PS-X EXE" first) and `body` bytes of a pattern.
std::string exe_file(uint32_t body, uint8_t seed);

// Wraps an ISO into raw sectors with a cue sheet (extra discmaster options before the paths).
bool master_bin(const std::string& iso, const std::string& cue, const std::vector<std::string>& options = {});
// Makes a CHD from a cue sheet with chdman.
bool master_chd(const std::string& cue, const std::string& chd);

// The standard test disc: SYSTEM.CNF naming SLUS_000.01, the boot file (the guest program "hello"
// when guest programs were built), a DATA folder with files.
struct MasteredDisc {
    std::string iso;
    std::string cue;  // data track only
    std::string bin;
    std::string exe_body;  // the boot file after its 2048-byte header
};
MasteredDisc master_standard_disc(const ScratchDir& dir, const std::string& stem = "disc",
                                  const std::vector<std::string>& bin_options = {});

}  // namespace disc_test
