// Process entry: help, the identity lines, then start-up.
#include <cstdio>

#include "frontend/startup/build_identity.h"
#include "frontend/startup/command_line.h"

namespace {
char g_stdout_buffer[1024];
char g_stderr_buffer[1024];
}  // namespace

int main(int argc, char** argv) {
    if (psx_help_requested(argc, argv)) {
        psx_print_usage(stdout, program_file_name(argc > 0 ? argv[0] : nullptr));
        std::fflush(stdout);
        return 0;
    }
    std::setvbuf(stdout, g_stdout_buffer, _IOLBF, sizeof g_stdout_buffer);
    std::setvbuf(stderr, g_stderr_buffer, _IOLBF, sizeof g_stderr_buffer);
    std::fprintf(stderr, "psxzorv: main() entered\n");
    std::fprintf(stderr, "psxzorv: execution=%s identity=%s\n", psx_execution_kind(),
                 psx_build_identity());
    std::fflush(stderr);
    return 0;
}
