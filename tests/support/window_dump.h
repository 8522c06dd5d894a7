// A picture of a product window as a person sees it: xwd dumps the named window of an X display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct WindowPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // packed rows, top row first
    // 0xRRGGBB at (x, y); 0 outside the picture.
    uint32_t at(uint32_t x, uint32_t y) const;
};

// Runs a program with its standard output into `out` and its errors dropped; its exit status, or -1.
int run_command(std::vector<std::string> args, const std::filesystem::path& out);
// A 24-bit ZPixmap window dump as packed RGB rows; empty when the dump has another shape.
WindowPicture read_xwd(const std::string& dump);
// The window titled `title` on `display`, dumped through `scratch`; empty when xwd failed.
WindowPicture dump_window(const std::string& display, const std::string& title, const std::filesystem::path& scratch);

}  // namespace testsupport
