// Shared by the BIOS module files: notes, progress and the toolchain found beside the program.
#pragma once

#include <cstddef>
#include <string>

// The toolchain under <program folder>/overlay_toolchain.
struct BiosModuleToolchain {
    std::string root;
    std::string python;
    std::string script;
    std::string tcc;  // empty when the small compiler is absent
    std::string gcc;  // the compiler named by compiler.txt, or empty
    bool gcc_mode = false;
};

// Formats a note into the last-note buffer and prints it as "psx_bios_module: <note>".
void bios_module_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Hands text and fraction to the progress callback, when one is set.
void bios_module_progress(const char* text, float fraction);
// Copies `message` into the caller's buffer, cut to fit and always terminated.
void bios_module_fail(char* error, size_t error_size, const char* format, ...) __attribute__((format(printf, 3, 4)));

bool bios_module_is_regular_file(const char* path);
// False when the toolchain is incomplete or there is no compiler for it.
bool bios_module_probe_toolchain(const char* program_folder, BiosModuleToolchain* toolchain);
// Runs the build script on the image's bytes at `dump_path` (the player's image is `bios_path`, as
// the notes name it); false with its message in `error`.
bool bios_module_build(const BiosModuleToolchain& toolchain, const char* bios_path, const char* dump_path,
                       const char* model, const char* module_path, char* error, size_t error_size);
// The progress fraction and text of one line of the build script (the line without leading
// spaces); false for a line that is ignored.
bool bios_module_progress_line(const char* line, float* fraction, std::string* text);
