// PNG capture requests: the path and pending flag under one mutex, the result and completion
// counter atomic.
#include "frontend/frame_loop/presenting/screenshot.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "frontend/frame_loop/frame_loop.h"
#include "gpu/png_writer.h"
#include "gpu/backend.h"

namespace fs = std::filesystem;

namespace {

std::mutex s_mutex;
std::string s_folder;
std::string s_path;
bool s_pending = false;
bool s_picture = false;  // the pending capture leaves out what is drawn over the picture
std::string s_taken;  // the path of the shot being taken, whole
std::string s_folder_error;  // why the folder of the shot being taken could not be made
std::string s_failure;       // why the last shot that failed was not written
std::atomic<int> s_result{0};
std::atomic<uint32_t> s_sequence{0};

bool inside(const fs::path& folder, const fs::path& file) {
    auto f = folder.begin(), p = file.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == file.end() || *p != *f) return false;
    }
    return true;
}

// The capture path inside the screenshots folder, or empty with a message when refused.
std::string confine(const std::string& folder, const std::string& requested) {
    if (folder.empty()) {
        std::fprintf(stderr, "psxzorv: capture refused: no screenshots folder\n");
        return {};
    }
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    fs::path wanted(requested);
    if (wanted.is_relative()) wanted = base / wanted;
    const fs::path resolved = fs::weakly_canonical(wanted, ec);
    if (ec || !resolved.has_filename() || !inside(base, resolved.parent_path())) {
        std::fprintf(stderr, "psxzorv: capture refused: '%s' is outside the screenshots folder '%s'\n",
                     requested.c_str(), base.c_str());
        return {};
    }
    return resolved.string();
}

int request(const char* path, bool refuse_long, bool picture = false) {
    if (!path || !path[0] || frame_loop_headless() || gr_backend() == GR_BACKEND_VULKAN) return 0;
    const size_t length = std::strlen(path);
    if (refuse_long && length >= 512) return 0;
    const std::string requested(path, length > 511 ? 511 : length);
    std::lock_guard<std::mutex> lock(s_mutex);
    const std::string confined = confine(s_folder, requested);
    if (confined.empty()) return 0;
    s_path = confined;
    s_pending = true;
    s_picture = picture;
    return 1;
}

}  // namespace

extern "C" void frame_set_screenshot_folder(const char* folder) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_folder = folder ? folder : "";
    s_pending = false;
}

extern "C" int present_shot_request(const char* path) { return request(path, false); }
extern "C" int present_picture_shot_request(const char* path) { return request(path, false, true); }
extern "C" int present_shot_picture_pending(void) {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_pending && s_picture ? 1 : 0;
}
extern "C" int present_shot_pending(void) {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_pending ? 1 : 0;
}
extern "C" int psx_video_telemetry_capture(const char* path) { return request(path, true); }

extern "C" uint32_t present_shot_seq(void) { return s_sequence.load(); }
extern "C" int present_shot_ok(void) { return s_result.load(std::memory_order_acquire); }

bool screenshot_take_pending(std::string* path) {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_pending) return false;
    s_pending = false;
    *path = s_path;
    s_taken = s_path;
    std::error_code ec;
    fs::create_directories(fs::path(s_path).parent_path(), ec);
    s_folder_error = ec ? ec.message() : "";
    return true;
}

extern "C" void present_shot_done(int ok) {
    if (!ok) {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_failure = !s_folder_error.empty() ? s_folder_error : "the picture could not be written";
    }
    s_result.store(ok ? 1 : 0, std::memory_order_release);
    s_sequence.fetch_add(1);
}

std::string screenshot_last_taken() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_taken;
}

std::string screenshot_last_failure() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_failure;
}

extern "C" int present_shot_take(char* path, int size) {
    std::string pending;
    if (path == nullptr || size <= 0 || !screenshot_take_pending(&pending)) return 0;
    if (pending.size() >= static_cast<size_t>(size)) {
        present_shot_done(0);
        return 0;
    }
    std::memcpy(path, pending.c_str(), pending.size() + 1);
    return 1;
}

int screenshot_write_rgb(const char* path, const uint8_t* rgb, int width, int height) {
    if (path == nullptr || rgb == nullptr || width <= 0 || height <= 0) return 0;
    std::string confined;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        confined = confine(s_folder, path);
    }
    if (confined.empty()) return 0;
    const char* error = nullptr;
    if (png_write_rgb_file(confined.c_str(), rgb, width, height, &error)) return 1;
    std::fprintf(stderr, "psxzorv: capture '%s' not written: %s\n", confined.c_str(), error);
    return 0;
}
