// Test fixture of the open BIOS machine (openbios_run.h): set-up per test, boot, printed lines,
// and scratch folders for discs mastered by the tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "openbios_run.h"

namespace openbios_test {

// This process's scratch folder under the test build folder, removed when the process ends.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() : path(std::filesystem::path(PSXZORV_TEST_TMP) / ("openbios_" + std::to_string(getpid()))) {}
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
// A fresh folder of that name inside the scratch folder.
inline std::filesystem::path fresh_folder(const std::string& name) {
    static ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline uint32_t word_at(uint32_t address) {
    uint32_t v = 0;
    psx_peek_word(address, &v);
    return v;
}

class OpenBiosMachine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "the open BIOS was not built (no cross compiler)";
        machine_reset(cpu, PSXZORV_OPENBIOS);
    }
    void TearDown() override { machine_release(); }

    // Resets the CPU to 0xBFC00000 and runs the scheduler until the guest's top level ends.
    void boot() {
        ended = machine_boot(cpu);
        EXPECT_FALSE(g_aborted) << "run stopped at pc " << std::hex << g_abort_pc
                                << (g_abort_unsupported ? " (unsupported instruction)" : " (instruction budget)");
    }

    // The lines printed through putchar (a last line without a line feed included).
    std::vector<std::string> tty_lines() {
        std::string text(65536, '\0');
        text.resize(psx_guest_tty_snapshot(text.data(), text.size(), nullptr));
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    CPUState cpu;
    bool ended = false;
};

}  // namespace openbios_test
