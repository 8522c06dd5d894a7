// Scratch folders for test files, the working folder of one test, and the umask and environment
// switches that a test sets and puts back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// A fresh, empty folder below the build's test folder, named after `label`, this process and a
// counter; removed with everything in it when the object goes away (by the process that made it
// only, so a forked child that exits leaves it to its parent).
class ScratchDir {
public:
    explicit ScratchDir(const std::string& label = "scratch");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    int owner_;
};

// Makes `folder` the working folder until the object goes away, then returns to the one before.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::filesystem::path& folder);
    ~ScopedChdir();
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

private:
    std::filesystem::path previous_;
};

// Sets the process's umask to `mask` until the object goes away, then puts back the one before.
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned previous_;
};

// Sets (or, with nullptr, removes) environment variable `name` until the object goes away, then
// restores the value it had before (or its absence).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const char* value);

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace testsupport
