// Runs a guest program of ours on the product, headless, from a disc mastered for it with the open
// BIOS, until its last line ("<name>: done"); the program spins once main returns and is stopped there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "support/guest_disc.h"

namespace product_guest_run {

inline RunResult run_guest(const std::string& name, const std::map<std::string, std::string>& env = {}) {
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install / (name + ".iso")).string();
    std::string boot = name + ".EXE";
    std::transform(boot.begin(), boot.end(), boot.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    EXPECT_TRUE(testsupport::master_guest_disc(install.path(), iso, name, boot));
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), {"--headless", "--disc", iso}, env);
    const bool done = run.wait_for_error("tty: " + name + ": done\n");
    run.send(SIGKILL);
    RunResult r = run.finish();
    EXPECT_TRUE(done) << r.out << r.err;
    return r;
}

// The text after "tty: <name>: <tag>" up to the end of each line that starts so, in order.
inline std::vector<std::string> guest_lines(const std::string& err, const std::string& name, const std::string& tag) {
    std::vector<std::string> lines;
    const std::string start = "tty: " + name + ": " + tag;
    for (size_t at = err.find(start); at != std::string::npos; at = err.find(start, at + 1)) {
        if (at != 0 && err[at - 1] != '\n') continue;
        const size_t from = at + start.size(), end = err.find('\n', from);
        lines.push_back(err.substr(from, end == std::string::npos ? std::string::npos : end - from));
    }
    return lines;
}

}  // namespace product_guest_run
