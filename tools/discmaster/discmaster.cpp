// discmaster: wraps a 2048-byte-sector ISO image into raw 2352-byte sectors with a cue sheet,
// optionally followed by a CD-audio track with a stored pregap.
//
// usage: discmaster [--mode1] [--audio-sectors N] [--audio-pregap N] [--audio-file] INPUT.iso OUTPUT.cue
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/cdrom/sector_ecc.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    bool mode1 = false;
    uint32_t audio_sectors = 0;
    uint32_t audio_pregap = 150;
    bool audio_file = false;
    std::string input;
    std::string cue;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "discmaster: %s\n", message.c_str());
    std::exit(1);
}

uint32_t parse_count(const char* text) {
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value > 400000) fail(std::string("bad sector count: ") + text);
    return static_cast<uint32_t>(value);
}

Options parse_options(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--mode1") {
            options.mode1 = true;
        } else if (arg == "--audio-file") {
            options.audio_file = true;
        } else if ((arg == "--audio-sectors" || arg == "--audio-pregap") && i + 1 < argc) {
            (arg == "--audio-sectors" ? options.audio_sectors : options.audio_pregap) = parse_count(argv[++i]);
        } else if (!arg.empty() && arg[0] == '-') {
            fail("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        fail("usage: discmaster [--mode1] [--audio-sectors N] [--audio-pregap N] [--audio-file] INPUT.iso OUTPUT.cue");
    }
    options.input = positional[0];
    options.cue = positional[1];
    return options;
}

// Sector `index` of the CD-audio track: a 16-bit stereo pattern that differs from sector to sector.
void audio_sector(uint32_t index, uint8_t* sector) {
    for (uint32_t i = 0; i < 2352; ++i) sector[i] = static_cast<uint8_t>((i * 7 + index * 13 + (i >> 8)) & 0xFF);
}

std::string msf_text(uint32_t frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / 4500, (frames / 75) % 60, frames % 75);
    return text;
}

void write_all(std::ofstream& out, const uint8_t* bytes, size_t length, const std::string& path) {
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    if (!out) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    std::ifstream iso(options.input, std::ios::binary);
    if (!iso) fail("cannot read " + options.input);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(iso)), std::istreambuf_iterator<char>());
    if (data.empty() || data.size() % 2048 != 0) fail(options.input + " is not a whole number of 2048-byte sectors");
    const uint32_t data_sectors = static_cast<uint32_t>(data.size() / 2048);

    fs::path cue_path(options.cue);
    std::string stem = cue_path.stem().string();
    std::string data_name = stem + (options.audio_sectors && options.audio_file ? " (Track 1).bin" : ".bin");
    std::string audio_name = options.audio_file ? stem + " (Track 2).bin" : data_name;
    fs::path folder = cue_path.parent_path();

    std::ofstream data_out(folder / data_name, std::ios::binary | std::ios::trunc);
    if (!data_out) fail("cannot create " + (folder / data_name).string());
    uint8_t sector[2352];
    for (uint32_t lba = 0; lba < data_sectors; ++lba) {
        const uint8_t* user = data.data() + uint64_t(lba) * 2048;
        if (options.mode1) {
            cd_sector_encode_mode1(sector, user, lba);
        } else {
            const uint8_t data_subheader[4] = {0x00, 0x00, 0x08, 0x00};  // file 0, channel 0, submode "data"
            cd_sector_encode_mode2_form1(sector, user, lba, data_subheader);
        }
        write_all(data_out, sector, sizeof sector, data_name);
    }

    std::string cue = "FILE \"" + data_name + "\" BINARY\n";
    cue += std::string("  TRACK 01 ") + (options.mode1 ? "MODE1/2352" : "MODE2/2352") + "\n";
    cue += "    INDEX 01 00:00:00\n";
    if (options.audio_sectors > 0) {
        std::ofstream separate;
        std::ofstream& audio_out = options.audio_file ? separate : data_out;
        uint32_t file_start = data_sectors;
        if (options.audio_file) {
            separate.open(folder / audio_name, std::ios::binary | std::ios::trunc);
            if (!separate) fail("cannot create " + (folder / audio_name).string());
            file_start = 0;
            cue += "FILE \"" + audio_name + "\" BINARY\n";
        }
        std::memset(sector, 0, sizeof sector);
        for (uint32_t i = 0; i < options.audio_pregap; ++i) write_all(audio_out, sector, sizeof sector, audio_name);
        for (uint32_t i = 0; i < options.audio_sectors; ++i) {
            audio_sector(i, sector);
            write_all(audio_out, sector, sizeof sector, audio_name);
        }
        cue += "  TRACK 02 AUDIO\n";
        if (options.audio_pregap > 0) cue += "    INDEX 00 " + msf_text(file_start) + "\n";
        cue += "    INDEX 01 " + msf_text(file_start + options.audio_pregap) + "\n";
    }
    data_out.close();
    if (!data_out) fail("cannot write " + data_name);

    std::ofstream cue_out(cue_path, std::ios::trunc);
    cue_out << cue;
    cue_out.close();
    if (!cue_out) fail("cannot write " + options.cue);
    return 0;
}
