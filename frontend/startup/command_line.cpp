// Command line: the usage text and the early scan for help.
#include "frontend/startup/command_line.h"

#include <cstring>

namespace {

const char* const kUsageLines[] = {
    "Usage: %s [options] [bios-path]",
    "",
    "Start:",
    "  --disc <path>             mount this disc image (.cue/.bin/.chd/.iso)",
    "  --bios <path>             use this BIOS image instead of the remembered one",
    "  --game <toml>             load this game config instead of the bundled one",
    "  --launcher                show the launcher (wins over skip_launcher)",
    "  --no-launcher             skip the launcher and boot straight in",
    "  --game-mode               fullscreen, no launcher once a disc is set up",
    "  --no-game-mode            never use game mode",
    "  --fullscreen              this run in fullscreen (not saved)",
    "  --windowed                this run in a window (not saved)",
    "  --renderer <name>         software | opengl | vulkan for this run",
    "  --window-title <text>     window title for this run",
    "",
    "Files:",
    "  --data-dir <dir>          keep settings.toml, bios.cfg, disc.cfg, memory",
    "                            cards, saves, key bindings and cache/ in <dir>",
    "                            instead of beside the program (created if missing;",
    "                            a relative <dir> is taken from the program folder)",
    "  --memcard-dir <dir>       memory cards and game options in <dir> (wins over",
    "                            --data-dir for cards)",
    "  --set SECTION.KEY=VALUE   override one settings.toml value for this run only,",
    "                            never saved; repeatable (e.g. --set audio.volume=50)",
    "",
    "Netplay (this build has no netplay library: a netplay start is refused):",
    "  --netplay                 delay-sync LAN play (also PSX_NETPLAY=1)",
    "  --net-slot <0|1>          local player slot",
    "  --net-input-player <n>    host device to sample (0=P1, 1=P2)",
    "  --net-bind <host:port>    local UDP bind (default 0.0.0.0:7777)",
    "  --net-peer <host:port>    peer address",
    "  --net-delay <n>           input delay in ticks (default 2)",
    "  --net-session-id <n>      session id, must match the peer",
    "  --netplay-query <request> show the launcher; the request is not used",
    "",
    "Testing and tools:",
    "  --headless                no window or audio; driven over the debug port",
    "  --headless-opengl         hidden OpenGL context, no audio or controllers",
    "  --hidden-window           full presenter in a window that is never shown",
    "  --debug-port <n>          TCP debug-server port",
    "  --replay <file>           play a recorded input replay",
    "  --replay-verdict <file>   write the replay verdict to <file>",
    "  --replay-fast             play the replay unthrottled",
    "  --launcher-disc-check     check the launcher's disc choice and exit",
    "  --audit-mod-plugins <dir>...  check the mod manifests and exit",
    "  -h, --help                print this help and exit",
};

// Options whose next argument is their value, so a value reading "-h" is not help.
const char* const kOptionsWithValue[] = {
    "--disc",     "--bios",          "--game",          "--renderer",     "--window-title",
    "--data-dir", "--memcard-dir",   "--set",           "--debug-port",   "--replay",
    "--replay-verdict", "--net-slot", "--net-input-player", "--net-bind", "--net-peer",
    "--net-delay", "--net-session-id", "--netplay-query",
};

}  // namespace

bool takes_option_value(const char* arg) {
    for (const char* option : kOptionsWithValue) {
        if (std::strcmp(arg, option) == 0) return true;
    }
    return false;
}

void psx_print_usage(std::FILE* out, const char* program_name) {
    std::fprintf(out, kUsageLines[0], program_name);
    std::fputc('\n', out);
    for (size_t i = 1; i < sizeof(kUsageLines) / sizeof(kUsageLines[0]); ++i) {
        std::fputs(kUsageLines[i], out);
        std::fputc('\n', out);
    }
}

int psx_help_requested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return 1;
        if (takes_option_value(argv[i])) ++i;
    }
    return 0;
}

const char* program_file_name(const char* argv0) {
    if (argv0 == nullptr) return "psxzorv";
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}
