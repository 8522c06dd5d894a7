// A Vulkan renderer for tests: a hidden Vulkan window on the suite's display (its own Xvfb when
// there is none), with Mesa's lavapipe as the device, the renderer made at a chosen scale.
#pragma once

#include <memory>
#include <string>

#include "support/x_server.h"

class VkSession {
public:
    VkSession();
    ~VkSession();
    VkSession(const VkSession&) = delete;
    VkSession& operator=(const VkSession&) = delete;

    // Makes the renderer at the scale (shutting down any earlier one); false when it failed.
    bool start(int scale);
    void stop();
    const std::string& error() const { return error_; }
    void* window() const { return window_; }

private:
    std::unique_ptr<testsupport::SuiteDisplay> display_;
    void* window_ = nullptr;
    bool started_ = false;
    std::string error_;
};
