// Whether a compiler for code units is on the search path.
#include "runtime/coherence/autocompile_toolchain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

static bool executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

static int search_path(void) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return 0;
    static const char* const kCompilers[] = {"tcc", "gcc", "clang", "cc"};
    const std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // An empty entry names the current folder, which is never searched for a compiler.
        if (end > start) {
            const std::string folder = list.substr(start, end - start);
            for (const char* name : kCompilers) {
                if (executable_file(folder + "/" + name)) return 1;
            }
        }
        start = end + 1;
    }
    return 0;
}

static int s_available = -1;  // -1: not looked up yet

extern "C" int autocompile_toolchain_available(void) {
    if (s_available < 0) s_available = search_path();
    return s_available;
}

extern "C" void autocompile_toolchain_reset_for_test(void) { s_available = -1; }
