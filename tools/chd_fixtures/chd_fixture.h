// CHD test fixtures: seeded test discs, chdman runs and scratch folders, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chd_fixture {

// Full path of chdman when it is installed, else empty.
std::string find_chdman();

// Runs a program with its arguments (no shell), output discarded; true when it exits with 0.
bool run_program(const std::vector<std::string>& argv);

// A fresh folder below `base` (created when missing), removed with its contents on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& data);

// A three-track disc in one raw bin: Mode 1 data, Mode 2 Form 1 data, then CD audio whose first
// `audio_pregap` frames are an INDEX 00 pregap stored in the bin. Track sizes are not multiples of 4.
struct Disc {
    std::vector<uint8_t> bin;  // 2352-byte sectors
    uint32_t mode1_frames = 0;
    uint32_t mode2_frames = 0;
    uint32_t audio_frames = 0;  // including the pregap
    uint32_t audio_pregap = 0;
};

// Masters the disc with seeded content and writes `name`.bin and `name`.cue into `dir`.
Disc master_disc(const std::string& dir, const std::string& name, uint32_t seed);

// Creates a CD CHD from a cue sheet; `codecs` is chdman's -c value, `hunk_bytes` 0 for its default.
bool chdman_createcd(const std::string& cue, const std::string& chd, const std::string& codecs, uint32_t hunk_bytes,
                     const std::string& parent = "");

}  // namespace chd_fixture
