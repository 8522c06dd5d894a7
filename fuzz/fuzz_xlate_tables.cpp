// Fuzz target: a translation table file through the table loader; the lock is free afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "fuzz/fuzz_files.h"
#include "text/tables/xlate_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = fuzz_files::path("base");
    std::filesystem::create_directories(folder + "/translations");
    const std::string written = fuzz_files::write("t.toml", data, size);
    std::filesystem::copy_file(written, folder + "/translations/t.toml",
                               std::filesystem::copy_options::overwrite_existing);
    text_xlate_init(folder.c_str(), "en");
    std::unique_lock<std::mutex> lock(g_mtx, std::try_to_lock);
    if (!lock.owns_lock()) std::abort();
    return 0;
}
