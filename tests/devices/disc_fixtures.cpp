// Test discs: scratch folders, hand-built ISO9660 images and mastered discs.
#include "devices/disc_fixtures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "support/guest_disc.h"

namespace fs = std::filesystem;

namespace disc_test {

void put(Bytes& image, uint64_t offset, const Bytes& bytes) {
    std::memcpy(image.data() + offset, bytes.data(), bytes.size());
}

void put_text(Bytes& image, uint64_t offset, const std::string& text) {
    std::memcpy(image.data() + offset, text.data(), text.size());
}

static void put_both_endian(uint8_t* field, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        field[i] = static_cast<uint8_t>(value >> (8 * i));
        field[7 - i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

Bytes directory_record(const std::string& id, uint32_t lba, uint32_t size, bool is_dir) {
    size_t length = 33 + id.size();
    length += length % 2;
    Bytes record(length, 0);
    record[0] = static_cast<uint8_t>(length);
    put_both_endian(&record[2], lba);
    put_both_endian(&record[10], size);
    record[25] = is_dir ? 0x02 : 0x00;
    record[32] = static_cast<uint8_t>(id.size());
    std::memcpy(&record[33], id.data(), id.size());
    return record;
}

Bytes cooked_image(uint32_t sectors, const std::string& volume_id, uint32_t root_lba, uint32_t root_size) {
    Bytes image(uint64_t(sectors) * 2048, 0);
    uint8_t* pvd = image.data() + 16 * 2048;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    std::memset(pvd + 40, ' ', 32);
    std::memcpy(pvd + 40, volume_id.data(), std::min<size_t>(volume_id.size(), 32));
    Bytes root = directory_record(std::string(1, '\0'), root_lba, root_size, true);
    std::memcpy(pvd + 156, root.data(), 34);
    return image;
}

Bytes build_iso(const std::vector<IsoFile>& files, const std::string& volume_id) {
    uint32_t next = 20;
    std::vector<uint32_t> lbas;
    for (const IsoFile& f : files) {
        lbas.push_back(next);
        next += uint32_t((f.content.size() + 2047) / 2048);
    }
    Bytes image = cooked_image(std::max(next, 20u) + 2, volume_id, 18, 2048);
    uint64_t root = 18 * 2048, sub = 19 * 2048;
    std::string sub_name;
    for (size_t i = 0; i < files.size(); ++i) {
        const IsoFile& f = files[i];
        size_t slash = f.name.find('/');
        Bytes record = directory_record((slash == std::string::npos ? f.name : f.name.substr(slash + 1)) + ";1",
                                        lbas[i], uint32_t(f.content.size()), false);
        if (slash == std::string::npos) {
            put(image, root, record);
            root += record.size();
        } else {
            sub_name = f.name.substr(0, slash);
            put(image, sub, record);
            sub += record.size();
        }
        put_text(image, uint64_t(lbas[i]) * 2048, f.content);
    }
    if (!sub_name.empty()) put(image, root, directory_record(sub_name, 19, 2048, true));
    return image;
}

Bytes raw_sector(uint32_t lba, uint8_t mode, const uint8_t* user) {
    Bytes sector(2352, 0);
    std::memset(&sector[1], 0xFF, 10);
    uint32_t a = lba + 150;
    auto bcd = [](uint32_t v) { return static_cast<uint8_t>(v / 10 * 16 + v % 10); };
    sector[12] = bcd(a / 4500);
    sector[13] = bcd(a / 75 % 60);
    sector[14] = bcd(a % 75);
    sector[15] = mode;
    if (mode == 2) {
        sector[18] = sector[22] = 0x08;
        std::memcpy(&sector[24], user, 2048);
    } else {
        std::memcpy(&sector[16], user, 2048);
    }
    return sector;
}

Bytes raw_image(const Bytes& cooked, uint8_t mode) {
    Bytes image;
    for (uint64_t off = 0; off + 2048 <= cooked.size(); off += 2048) {
        Bytes sector = raw_sector(static_cast<uint32_t>(off / 2048), mode, cooked.data() + off);
        image.insert(image.end(), sector.begin(), sector.end());
    }
    return image;
}

void write_sparse(const std::string& path, const Bytes& head, uint64_t size) {
    write_bytes(path, head);
    fs::resize_file(path, size);
}

std::string exe_file(uint32_t body, uint8_t seed) {
    std::string file(2048 + body, '\0');
    std::memcpy(file.data(), "PS-X EXE", 8);
    for (uint32_t i = 0; i < body; ++i) file[2048 + i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return file;
}

bool master_bin(const std::string& iso, const std::string& cue, const std::vector<std::string>& options) {
    static const std::string tool = PSXZORV_TOOLS_DIR "/discmaster";
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(iso);
    argv.push_back(cue);
    return run_program(argv);
}

bool master_chd(const std::string& cue, const std::string& chd) {
    return run_program({"chdman", "createcd", "-f", "-i", cue, "-o", chd});
}

MasteredDisc master_standard_disc(const ScratchDir& dir, const std::string& stem,
                                  const std::vector<std::string>& bin_options) {
    MasteredDisc disc;
    std::string tree = dir.file(stem + "-tree");
    fs::create_directories(tree + "/DATA");
    write_file(tree + "/SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n");
    // The boot file is a real guest program when the guest-program kit was built.
    std::string exe;
    if (PSXZORV_HAVE_GUEST) {
        const Bytes program = read_bytes(std::string(PSXZORV_GUEST_DIR) + "/hello.exe");
        exe.assign(program.begin(), program.end());
    }
    if (exe.size() <= 2048) exe = exe_file(6000, 0x5A);
    write_file(tree + "/SLUS_000.01", exe);
    disc.exe_body = exe.substr(2048);
    std::string big(70000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 3);
    write_file(tree + "/DATA/BIG.DAT", big);
    write_file(tree + "/DATA/SMALL.TXT", "small file\n");
    disc.iso = dir.file(stem + ".iso");
    disc.cue = dir.file(stem + ".cue");
    disc.bin = dir.file(stem + ".bin");
    if (!testsupport::master_iso(tree, disc.iso, "TEST DISC", "PLAYSTATION") || !master_bin(disc.iso, disc.cue, bin_options)) disc.iso.clear();
    return disc;
}

}  // namespace disc_test
