// Runs a built development tool for the command-line tests and collects its standard error.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

// Runs tool `name` from the tools folder with `args`; returns its exit status (-1 when it did not
// exit) and leaves its standard error in `err`.
inline int run_tool(const char* name, std::vector<std::string> args, std::string& err) {
    args.insert(args.begin(), std::string(PSXZORV_TOOLS_DIR) + "/" + name);
    testsupport::ChildResult result = testsupport::run_child(args);
    err = result.err;
    return result.status;
}

// The arguments as one line, for failure messages.
inline std::string joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    return line;
}
