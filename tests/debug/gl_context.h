// An OpenGL renderer for debug-command tests: a hidden window on the suite's display (its own Xvfb
// when there is none), Mesa's software rasteriser, the renderer at a chosen scale over the GPU's VRAM.
#pragma once

#include <memory>
#include <string>

#include "support/x_server.h"

class DebugGlContext {
public:
    DebugGlContext();
    ~DebugGlContext();
    DebugGlContext(const DebugGlContext&) = delete;
    DebugGlContext& operator=(const DebugGlContext&) = delete;

    bool start(int scale);
    void stop();
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<testsupport::SuiteDisplay> display_;
    void* window_ = nullptr;
    bool started_ = false;
    std::string error_;
};
