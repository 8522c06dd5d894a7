// A Vulkan renderer for tests: a hidden Vulkan window on the suite's display (its own Xvfb when
// there is none), with Mesa's lavapipe as the device, the renderer made at a chosen scale.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Tests of a suite sharing one session, made before the suite's first test and ended after its last.
class VkSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The renderer afresh at the scale over the test's own black VRAM in power-on drawing state;
    // false when it failed (session_->error() says why).
    bool start_renderer(int scale);
    // Ends the renderer and leaves the Vulkan table on the core's VRAM in power-on drawing state.
    static void stop_renderer();

    static inline VkSession* session_ = nullptr;
    std::vector<uint16_t> vram_;
};
