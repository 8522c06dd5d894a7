// BIOS code modules: the toolchain beside the program (interpreter, build script, translation
// tool and a compiler).
#include <cstdio>
#include <cstring>

#include "runtime/bios/bios_module.h"
#include "runtime/bios/bios_module_internal.h"
#include "runtime/bounded_file.h"
#include "runtime/coherence/autocompile_toolchain.h"
#include "runtime/path_trust.h"

namespace {
constexpr size_t kRootLimit = 1023;
constexpr size_t kToolPathLimit = 1099;
constexpr size_t kCompilerLineBytes = 1100;
}  // namespace

// root + suffix; false when the path would exceed the limit.
static bool tool_path(const std::string& root, const char* suffix, std::string* out) {
    *out = root + suffix;
    return out->size() <= kToolPathLimit;
}

// The first line of compiler.txt without trailing spaces and line ends, when it names a regular file.
// A compiler.txt that is no regular file (a FIFO) is ignored without waiting.
static std::string named_compiler(const std::string& list_path) {
    FILE* f = bounded_file_open(list_path.c_str(), UINT64_MAX, nullptr);
    if (f == nullptr) return {};
    char line[kCompilerLineBytes + 1];
    const size_t n = std::fread(line, 1, kCompilerLineBytes, f);
    std::fclose(f);
    line[n] = '\0';
    line[std::strcspn(line, "\n")] = '\0';
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\r' || line[length - 1] == '\n')) --length;
    line[length] = '\0';
    return bios_module_is_regular_file(line) ? std::string(line) : std::string();
}

bool bios_module_probe_toolchain(const char* program_folder, BiosModuleToolchain* toolchain) {
    if (program_folder == nullptr || program_folder[0] == '\0') return false;
    BiosModuleToolchain t;
    t.root = std::string(program_folder) + "/overlay_toolchain";
    std::string translator, tcc, list;
    if (t.root.size() > kRootLimit || !tool_path(t.root, "/python/bin/python3", &t.python) ||
        !tool_path(t.root, "/bios_module_build.py", &t.script) || !tool_path(t.root, "/psxzorv-bios", &translator) ||
        !tool_path(t.root, "/tcc/tcc", &tcc) || !tool_path(t.root, "/compiler.txt", &list)) {
        return false;
    }
    if (!bios_module_is_regular_file(t.python.c_str()) || !bios_module_is_regular_file(t.script.c_str()) ||
        !bios_module_is_regular_file(translator.c_str())) {
        return false;
    }
    // The tools run as the player: each must be as safe from other users as the program folder.
    for (const char* tool : {"overlay_toolchain/python/bin/python3", "overlay_toolchain/bios_module_build.py",
                             "overlay_toolchain/psxzorv-bios", "overlay_toolchain/tcc/tcc",
                             "overlay_toolchain/compiler.txt"}) {
        const std::string path = std::string(program_folder) + "/" + tool;
        if (!bios_module_is_regular_file(path.c_str())) continue;
        if (const std::string why = path_trust_problem_below(program_folder, tool, path_trust_user()); !why.empty()) {
            bios_module_note("passing over the toolchain in %s: %s", program_folder, why.c_str());
            return false;
        }
    }
    if (bios_module_is_regular_file(tcc.c_str())) t.tcc = tcc;
    t.gcc = named_compiler(list);
    t.gcc_mode = !t.gcc.empty() || autocompile_toolchain_available() != 0;
    if (!t.gcc_mode && t.tcc.empty()) return false;
    *toolchain = t;
    return true;
}

extern "C" int psx_bios_module_supported(const char* program_folder) {
    if (psx_bios_bundled() == nullptr) return 0;
    BiosModuleToolchain toolchain;
    return bios_module_probe_toolchain(program_folder, &toolchain) ? 1 : 0;
}
