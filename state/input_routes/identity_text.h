// Identity texts that input routes and replays record alike.
#pragma once

#include <cstddef>
#include <string>

// Longest serial, product or BIOS name kept.
constexpr size_t kIdentityMaxText = 127;

// text cut to limit bytes; empty for a null text.
inline std::string identity_cut(const char* text, size_t limit) {
    return text ? std::string(text).substr(0, limit) : std::string();
}

// The BIOS name of a BIOS file: its file name without folder or extension, cut to the text limit.
inline std::string identity_bios_name(const char* path) {
    if (path == nullptr) return std::string();
    std::string name(path);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name = name.substr(0, dot);
    return name.substr(0, kIdentityMaxText);
}
