// Test discs mastered with xorriso.
#include "support/guest_disc.h"

#include <algorithm>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"

namespace testsupport {

bool master_iso(const std::filesystem::path& tree, const std::string& iso, const std::string& volume,
                const std::string& system_id) {
    std::vector<std::string> args = {"xorriso", "-as", "mkisofs", "-quiet"};
    if (!volume.empty()) args.insert(args.end(), {"-V", volume});
    if (!system_id.empty()) args.insert(args.end(), {"-sysid", system_id});
    args.insert(args.end(), {"-o", iso, tree.string()});
    return run_child(args, true).status == 0;
}

bool master_guest_disc(const std::filesystem::path& folder, const std::string& iso, const std::string& program,
                       const std::string& boot_file, const std::string& volume) {
    const std::vector<uint8_t> exe = read_bytes(std::string(PSXZORV_GUEST_DIR "/").append(program).append(".exe"));
    const std::filesystem::path tree = folder / "tree";
    std::error_code ec;
    std::filesystem::create_directories(tree, ec);
    if (exe.empty() ||
        !write_text(tree / "SYSTEM.CNF",
                    "BOOT = cdrom:\\" + boot_file + ";1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n") ||
        !write_bytes(tree / boot_file, exe)) {
        return false;
    }
    return master_iso(tree, iso, volume);
}

bool write_raw_track(const std::string& iso, const std::string& bin, size_t keep_bytes) {
    const std::string data = read_text(iso);
    if (data.empty()) return false;
    std::string raw;
    for (size_t lba = 0; lba * 2048 < data.size(); ++lba) {
        std::string sector(2352, '\0');
        std::fill(sector.begin() + 1, sector.begin() + 11, '\xFF');
        const size_t at = lba + 150;  // the header's minute, second and frame, in BCD
        const auto bcd = [](size_t v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
        sector[12] = bcd(at / 4500);
        sector[13] = bcd(at / 75 % 60);
        sector[14] = bcd(at % 75);
        sector[15] = 1;
        sector.replace(16, 2048, data.substr(lba * 2048, 2048));
        raw += sector;
    }
    if (keep_bytes != 0 && keep_bytes < raw.size()) raw.resize(keep_bytes);
    return write_text(bin, raw);
}

}  // namespace testsupport
