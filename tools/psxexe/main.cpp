// psxexe: command line of the PS-X EXE writer (ELF in, PS-X EXE out).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/psxexe/psx_exe_writer.h"

namespace {

constexpr char kUsage[] = "usage: psxexe [--sp ADDRESS] [--guard BYTES] INPUT.elf OUTPUT.exe\n";

// Parses a 32-bit number in decimal or 0x-prefixed hex; the whole text must be the number.
bool parse_u32(const char* text, uint32_t& value) {
    if (text == nullptr || *text == '\0' || *text == '-') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "psxexe: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    psxexe::Options options;
    const char* paths[2] = {nullptr, nullptr};
    int path_count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--sp" || arg == "--guard") {
            uint32_t value = 0;
            if (!parse_u32(i + 1 < argc ? argv[i + 1] : nullptr, value)) {
                std::fprintf(stderr, "psxexe: %s needs a number (decimal or 0x hex)\n", arg.c_str());
                return 2;
            }
            ++i;
            if (arg == "--sp") {
                options.set_stack = true;
                options.stack_pointer = value;
            } else if (value == 0) {
                std::fputs("psxexe: --guard needs a non-zero size\n", stderr);
                return 2;
            } else {
                options.guard_size = value;
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "psxexe: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (path_count == 2) {
            std::fprintf(stderr, "psxexe: too many arguments\n%s", kUsage);
            return 2;
        }
        paths[path_count++] = argv[i];
    }
    if (path_count != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::string error;
    std::vector<uint8_t> elf, exe;
    if (!psxexe::read_file(paths[0], elf, error)) {
        return fail(error);
    }
    if (!psxexe::build_exe(elf, options, exe, error)) {
        return fail(std::string(paths[0]) + ": " + error);
    }
    if (!psxexe::write_file(paths[1], exe, error)) {
        return fail(error);
    }
    return 0;
}
