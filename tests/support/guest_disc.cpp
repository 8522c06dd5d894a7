// Test discs mastered with xorriso.
#include "support/guest_disc.h"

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
    const std::vector<uint8_t> exe = read_bytes(std::string(PSXZORV_GUEST_DIR) + "/" + program + ".exe");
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

}  // namespace testsupport
