// Start-up runs of the built programs in a temporary install folder, and the files they leave.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "product/test_bios_image.h"
#include "program_runner.h"
#include "support/guest_disc.h"

// Masters an ISO9660 image whose SYSTEM.CNF boots `boot_file` (the disc's serial with '_' and '.'), holding
// `filler` bytes of data (or `program` when given); false when xorriso is missing.
inline bool master_disc(const std::filesystem::path& tree, const std::filesystem::path& iso,
                        const std::string& boot_file = "SLUS_000.01", size_t filler = 4096,
                        const std::string& program = "") {
    write_file(tree / "SYSTEM.CNF", "BOOT = cdrom:\\" + boot_file + ";1\r\nTCB = 4\r\n");
    write_file(tree / boot_file, program.empty() ? std::string(filler, 'x') : program);
    return testsupport::master_iso(tree, iso.string(), "TEST");
}

class StartupRun : public ::testing::Test {
protected:
    // The built program: the outcome of what it is asked here does not depend on its BIOS backends.
    RunResult run_host(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        return run_program(PSXZORV_PROGRAM, install.path(), install.path(), args, env);
    }
    // A setup host (no BIOS backend) and the test product (two test backends).
    RunResult run_setup_host(const std::vector<std::string>& args) {
        return run_program(PSXZORV_TEST_HOST, install.path(), install.path(), args);
    }
    RunResult run_product(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        return run_program(PSXZORV_TEST_PRODUCT, install.path(), install.path(), args, env);
    }
    // The bundled image where the product looks for it.
    void install_bundled_bios() { write_bytes(install / "bios/openbios.bin", test_bios_image(TestBiosKind::returning)); }

    nlohmann::json report() {
        const std::string text = read_file(install / "psx_last_run_report.json");
        EXPECT_TRUE(nlohmann::json::accept(text)) << text;
        return nlohmann::json::accept(text) ? nlohmann::json::parse(text) : nlohmann::json();
    }

    // Folder that holds the program link, its files and the working folder of the run.
    TempFolder install;
};
