// Scratch files for fuzz targets.
#include "fuzz/fuzz_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fuzz_files {

namespace {

// Held in a plain array: the folder is removed at exit, after static strings may be gone.
char folder[4096];

const char* scratch_folder() {
    if (folder[0] == '\0') {
        const char* tmp = std::getenv("TMPDIR");
        const std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/psxzorv-fuzz-XXXXXX";
        if (templ.size() >= sizeof folder) throw std::runtime_error("TMPDIR is too long");
        std::memcpy(folder, templ.c_str(), templ.size() + 1);
        if (!mkdtemp(folder)) throw std::runtime_error("cannot create a scratch folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
    return folder;
}

}  // namespace

std::string path(const std::string& name) {
    return std::string(scratch_folder()) + "/" + name;
}

std::string write(const std::string& name, const uint8_t* data, size_t size, size_t zero_prefix) {
    const std::string file = path(name);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + file);
    static const uint8_t zeros[4096] = {};
    for (size_t left = zero_prefix; left > 0;) {
        const size_t n = left < sizeof zeros ? left : sizeof zeros;
        std::fwrite(zeros, 1, n, out);
        left -= n;
    }
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    return file;
}

}  // namespace fuzz_files
