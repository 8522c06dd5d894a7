// An OpenGL renderer context for tests: a hidden window on the suite's display (its own Xvfb when
// there is none) with Mesa's software rasteriser, the renderer made at a chosen internal scale; a
// scene to draw on it and reads of what it shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/x_server.h"

struct GlPresentHooks;

struct GpuBackend;

class GlSession {
public:
    // The window is made at its first start, width x height.
    explicit GlSession(int width = 640, int height = 480);
    ~GlSession();
    GlSession(const GlSession&) = delete;
    GlSession& operator=(const GlSession&) = delete;

    // Makes the renderer at the scale (shutting down any earlier one); false when it failed.
    bool start(int scale);
    void stop();
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<testsupport::SuiteDisplay> display_;
    int width_, height_;
    void* window_ = nullptr;
    bool started_ = false;
    std::string error_;
};

// Tests of a suite sharing one session, made before the suite's first test and ended after its last.
class GlSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The renderer afresh at the scale with the settings at their defaults; false when it failed
    // (session_->error() says why).
    static bool start_renderer(int scale);
    // Ends the renderer and puts the settings, the GL draw state and the software renderer on the
    // core's VRAM back to their start.
    static void stop_renderer();
    // The renderer afresh at the scale on `vram_` made black, the table at its power-on drawing
    // state and the VRAM staged to the GPU; false when the renderer failed.
    bool start_on_black_vram(int scale);
    // As start_on_black_vram, with no views recorded yet and `hooks` watching the presents.
    bool start_presenting(int scale, const GlPresentHooks& hooks);

    static inline GlSession* session_ = nullptr;
    std::vector<uint16_t> vram_;
};

// A 32 x 32 colour ramp uploaded at (20, 160).
void gl_test_upload_ramp(const GpuBackend& t);
// Flat and Gouraud triangles, a semi-transparent rectangle and a line inside the 320 x 240 area,
// their edges falling between VRAM pixels at higher scales.
void gl_test_draw_shapes(const GpuBackend& t);
// An untextured 320 x 240 frame drawn through the table: two fills, the ramp, the shapes, a shaded
// line and a copy. The golden pictures of tests/data/gl are this scene.
void gl_test_draw_scene(const GpuBackend& t);

// The displayed 320 x 240 area at the VRAM origin as the renderer holds it at the scale, one
// 0xAARRGGBB pixel each; a failed read or a wrong size fails the test.
std::vector<uint32_t> gl_test_display(int scale);

// How many pixels of two pictures differ in colour (alpha aside), each pixel that one has beyond the
// other counting too.
size_t gl_test_differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// The window's pixels at the points (bottom-left origin) as 0xRRGGBB, read from the default
// framebuffer of the current context.
std::vector<uint32_t> gl_test_window_rgb(const std::vector<std::pair<int, int>>& points);

// Reads an 8-bit RGB or RGBA PNG into 0xAARRGGBB pixels; false when unreadable.
bool gl_test_png_read(const std::string& path, std::vector<uint32_t>* pixels, int* w, int* h);
