// Scratch project folders holding configuration files, and the error text a reader throws.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/scratch_dir.h"

// A project folder (marked by licenses/psxzorv-LICENSE, so it is its own project root).
class ConfigFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root() / "licenses");
        std::ofstream(root() / "licenses" / "psxzorv-LICENSE") << "x";
    }
    const std::filesystem::path& root() const { return scratch_.path(); }
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = root() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // `text` with every "{path}" replaced by `path`.
    static std::string with_path(std::string text, const std::filesystem::path& path) {
        for (size_t at; (at = text.find("{path}")) != std::string::npos;) text.replace(at, 6, path.string());
        return text;
    }
    // The message `read` throws, or "" when it returns.
    static std::string error_of(const std::function<void()>& read) {
        try {
            read();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

private:
    testsupport::ScratchDir scratch_{"config"};
};
