// CHD test fixtures: seeded test discs, chdman runs and scratch folders, for tests and benchmarks.
#include "tools/chd_fixtures/chd_fixture.h"

#include "devices/cdrom/sector_ecc.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace chd_fixture {

std::string find_chdman() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/chdman";
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

bool run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TempDir::TempDir(const std::string& base) {
    std::filesystem::create_directories(base);
    std::string templ = base + "/chd-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a scratch folder");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

namespace {

// User data of mixed entropy, so that codecs win on some hunks and lose on others.
void fill_user_data(std::mt19937& rng, uint8_t* out) {
    switch (rng() % 4) {
    case 0:
        for (uint32_t i = 0; i < CD_SECTOR_USER_BYTES; ++i) out[i] = uint8_t(rng());
        break;
    case 1:
        for (uint32_t i = 0; i < CD_SECTOR_USER_BYTES; ++i) out[i] = uint8_t(rng() % 4);
        break;
    case 2: {
        static const char kText[] = "the quick brown fox jumps over the lazy dog ";
        for (uint32_t i = 0; i < CD_SECTOR_USER_BYTES; ++i)
            out[i] = (rng() % 16 == 0) ? uint8_t(rng()) : uint8_t(kText[i % (sizeof kText - 1)]);
        break;
    }
    default:
        for (uint32_t i = 0; i < CD_SECTOR_USER_BYTES; ++i) out[i] = 0;
        break;
    }
}

// Little-endian 16-bit stereo: a tone, then silence long enough for repeated hunks, then noise.
void fill_audio(std::mt19937& rng, uint8_t* out, uint32_t frames) {
    const uint32_t samples = frames * CD_SECTOR_RAW_BYTES / 4;
    const double freq = 200.0 + double(rng() % 800);
    for (uint32_t s = 0; s < samples; ++s) {
        int16_t left = 0, right = 0;
        if (s < samples / 3) {
            left = int16_t(12000.0 * std::sin(2.0 * M_PI * freq * s / 44100.0));
            right = int16_t(left / 2);
        } else if (s >= 2 * samples / 3) {
            left = int16_t(rng());
            right = int16_t(rng() % 64);
        }
        const int16_t both[2] = {left, right};
        for (int ch = 0; ch < 2; ++ch) {
            out[s * 4 + ch * 2] = uint8_t(both[ch]);
            out[s * 4 + ch * 2 + 1] = uint8_t(uint16_t(both[ch]) >> 8);
        }
    }
}

std::string msf(uint32_t lba) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", lba / 4500, (lba / 75) % 60, lba % 75);
    return text;
}

}  // namespace

Disc master_disc(const std::string& dir, const std::string& name, uint32_t seed) {
    Disc d;
    d.mode1_frames = 203;
    d.mode2_frames = 150;
    d.audio_pregap = 75;
    d.audio_frames = 75 + 226;
    const uint32_t total = d.mode1_frames + d.mode2_frames + d.audio_frames;
    d.bin.assign(size_t(total) * CD_SECTOR_RAW_BYTES, 0);
    std::mt19937 rng(seed);
    uint8_t user[CD_SECTOR_USER_BYTES];
    uint32_t lba = 0;
    for (uint32_t i = 0; i < d.mode1_frames; ++i, ++lba) {
        fill_user_data(rng, user);
        cd_sector_encode_mode1(&d.bin[size_t(lba) * CD_SECTOR_RAW_BYTES], user, lba);
    }
    for (uint32_t i = 0; i < d.mode2_frames; ++i, ++lba) {
        fill_user_data(rng, user);
        const uint8_t subheader[4] = {1, 0, uint8_t(i + 1 == d.mode2_frames ? 0x89 : 0x08), 0};
        cd_sector_encode_mode2_form1(&d.bin[size_t(lba) * CD_SECTOR_RAW_BYTES], user, lba, subheader);
    }
    // The pregap stays silent; the track proper follows it.
    lba += d.audio_pregap;
    fill_audio(rng, &d.bin[size_t(lba) * CD_SECTOR_RAW_BYTES], d.audio_frames - d.audio_pregap);

    write_file(dir + "/" + name + ".bin", d.bin);
    const uint32_t audio_start = d.mode1_frames + d.mode2_frames;
    std::ofstream cue(dir + "/" + name + ".cue");
    cue << "FILE \"" << name << ".bin\" BINARY\n"
        << "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        << "  TRACK 02 MODE2/2352\n    INDEX 01 " << msf(d.mode1_frames) << "\n"
        << "  TRACK 03 AUDIO\n    INDEX 00 " << msf(audio_start) << "\n"
        << "    INDEX 01 " << msf(audio_start + d.audio_pregap) << "\n";
    return d;
}

bool chdman_createcd(const std::string& cue, const std::string& chd, const std::string& codecs, uint32_t hunk_bytes,
                     const std::string& parent) {
    std::vector<std::string> argv = {find_chdman(), "createcd", "-f", "-i", cue, "-o", chd, "-c", codecs};
    if (hunk_bytes) {
        argv.push_back("-hs");
        argv.push_back(std::to_string(hunk_bytes));
    }
    if (!parent.empty()) {
        argv.push_back("-op");
        argv.push_back(parent);
    }
    return run_program(argv);
}

}  // namespace chd_fixture
