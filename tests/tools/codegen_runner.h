// Runs the code-generator stand-in for its tests: a folder per test, the command's exit status,
// its standard output split into lines and its standard error.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "tool_runner.h"

namespace codegen_test {

namespace fs = std::filesystem;

inline std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

struct CliRun {
    int status = -1;
    std::vector<std::string> lines;  // standard output
    std::string err;                 // standard error
};

// A fresh folder for the running test, removed again when the object goes.
struct TestFolder {
    fs::path path;
    TestFolder() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path = fs::path(PSXZORV_TEST_TMP) / ("codegen_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TestFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Runs `python3 psxzorv_cli.py <args>` (args already quoted) with its output kept in `scratch`.
inline CliRun run_cli(const std::string& args, const fs::path& scratch) {
    const fs::path out = scratch / "cli_stdout.txt", err = scratch / "cli_stderr.txt";
    const std::string command = "python3 " + quote(fs::path(PSXZORV_TOOLS_DIR) / "psxzorv_cli.py") + " " + args +
                                " >" + quote(out) + " 2>" + quote(err) + " </dev/null";
    const int status = std::system(command.c_str());
    CliRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = testsupport::read_text(err);
    std::istringstream lines(testsupport::read_text(out));
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    return run;
}

// The value of a member written compactly: the text after "name": up to the next quote (strings)
// or the next comma or brace (numbers and literals). Empty when the member is absent.
inline std::string member(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const size_t at = line.find(key);
    if (at == std::string::npos) return "";
    size_t start = at + key.size();
    if (start < line.size() && line[start] == '"') {
        const size_t end = line.find('"', start + 1);
        return line.substr(start + 1, end - start - 1);
    }
    const size_t end = line.find_first_of(",}", start);
    return line.substr(start, end - start);
}

inline std::string event_of(const std::string& line) { return member(line, "event"); }

// Writes `bytes` to `path`.
inline void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A 512 KiB image holding `words` from its start (little-endian), the rest zero.
inline std::vector<uint8_t> bios_image(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> image(524288, 0);
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) image[4 * i + b] = uint8_t(words[i] >> (8 * b));
    }
    return image;
}

}  // namespace codegen_test
