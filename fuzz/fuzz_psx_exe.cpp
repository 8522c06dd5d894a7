// Fuzz target: PS-X EXE files through the executable parser.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/bios/ps1_exe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto exe = PSXZorv::PS1ExeParser::parse_buffer(std::span<const uint8_t>(data, size), error);
    if (exe) {
        exe->validate(error);
        PSXZorv::decode_analysis_guard_bytes(exe->header, exe->header.text_size());
        PSXZorv::apply_static_analysis_bound(*exe, 2048, error);
    }
    return 0;
}
