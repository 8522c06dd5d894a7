// Scratch folders, the scoped working folder, umask and environment switches.
#include "support/scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

ScratchDir::ScratchDir(const std::string& label) : owner_(getpid()) {
    static std::atomic<unsigned> counter{0};
    path_ = fs::path(PSXZORV_TEST_TMP) / (label + "-" + std::to_string(owner_) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (owner_ == getpid()) fs::remove_all(path_, ignored);
}

ScopedChdir::ScopedChdir(const fs::path& folder) : previous_(fs::current_path()) {
    if (chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder.string());
}

ScopedChdir::~ScopedChdir() {
    if (chdir(previous_.c_str()) != 0) std::abort();  // later tests would write into the wrong folder
}

ScopedUmask::ScopedUmask(unsigned mask) : previous_(umask(mode_t(mask))) {}

ScopedUmask::~ScopedUmask() { umask(mode_t(previous_)); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    set(value);
}

ScopedEnv::~ScopedEnv() { set(previous_ ? previous_->c_str() : nullptr); }

void ScopedEnv::set(const char* value) {
    if (value)
        setenv(name_.c_str(), value, 1);
    else
        unsetenv(name_.c_str());
}

}  // namespace testsupport
