// Runs a built development tool for the command-line tests and collects its standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The whole file as text ("" when it cannot be read).
inline std::string slurp_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs tool `name` from the tools folder with `args` (paths already quoted); returns its exit
// status and leaves its standard error in `err` (kept in `scratch`/stderr.txt).
inline int run_tool(const char* name, const std::string& args, const std::filesystem::path& scratch, std::string& err) {
    const std::filesystem::path err_path = scratch / "stderr.txt";
    const std::string command = "'" + (std::filesystem::path(PSXZORV_TOOLS_DIR) / name).string() + "' " + args +
                                " >/dev/null 2>'" + err_path.string() + "'";
    const int status = std::system(command.c_str());
    err = slurp_file(err_path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
