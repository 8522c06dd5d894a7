// The HUD draw callback: swapped under a one-byte spin lock, with a count of draws in progress.
#include "gpu/opengl/presenting/host_hud_draw.h"

#include <atomic>
#include <thread>

namespace {

std::atomic_flag s_lock = ATOMIC_FLAG_INIT;
PsxHostHudDrawFn s_fn = nullptr;
void* s_user = nullptr;
std::atomic<int> s_drawing{0};
thread_local bool t_inside = false;

void lock() {
    while (s_lock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}
void unlock() { s_lock.clear(std::memory_order_release); }

}  // namespace

extern "C" void psx_host_set_hud_draw_cb(PsxHostHudDrawFn fn, void* user) {
    lock();
    s_fn = fn;
    s_user = user;
    unlock();
    if (t_inside) return;  // the draw running on this thread is the caller itself
    while (s_drawing.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

extern "C" void psx_host_hud_draw(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    lock();
    const PsxHostHudDrawFn fn = s_fn;
    void* const user = s_user;
    s_drawing.fetch_add(1, std::memory_order_acq_rel);
    unlock();
    if (fn != nullptr) {
        t_inside = true;
        fn(width, height, user);
        t_inside = false;
    }
    s_drawing.fetch_sub(1, std::memory_order_acq_rel);
}
