// An OpenGL renderer context for tests: a hidden window on the suite's display (its own Xvfb when
// there is none) with Mesa's software rasteriser, the renderer made at a chosen internal scale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/x_server.h"

class GlSession {
public:
    GlSession();
    ~GlSession();
    GlSession(const GlSession&) = delete;
    GlSession& operator=(const GlSession&) = delete;

    // Makes the renderer at the scale (shutting down any earlier one); false when it failed.
    bool start(int scale);
    void stop();
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<testsupport::SuiteDisplay> display_;
    void* window_ = nullptr;
    bool started_ = false;
    std::string error_;
};

// Reads an 8-bit RGB or RGBA PNG into 0xAARRGGBB pixels; false when unreadable.
bool gl_test_png_read(const std::string& path, std::vector<uint32_t>* pixels, int* w, int* h);
