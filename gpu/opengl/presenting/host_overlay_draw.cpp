// The host overlay draw callback: a heap record swapped atomically, with a count of draws in progress.
#include "gpu/opengl/presenting/host_overlay_draw.h"

#include <atomic>
#include <new>
#include <thread>

namespace {

struct OverlayDraw {
    PsxHostOverlayDrawFn fn;
    void* user;
};

// Sequentially consistent throughout: a draw counts itself before it reads the record and a
// replacement swaps the record before it reads the count, so one of the two always sees the other.
std::atomic<OverlayDraw*> s_record{nullptr};
std::atomic<int> s_drawing{0};
thread_local bool t_inside = false;

}  // namespace

extern "C" void psx_host_overlay_set_draw_cb(PsxHostOverlayDrawFn fn, void* user) {
    OverlayDraw* fresh = nullptr;
    if (fn != nullptr) {
        fresh = new (std::nothrow) OverlayDraw{fn, user};
        if (fresh == nullptr) return;
    }
    OverlayDraw* old = s_record.exchange(fresh);
    // The draw running on this thread is the caller itself and still reads the old record: it
    // stays allocated rather than be freed under that draw.
    if (t_inside) return;
    while (s_drawing.load() != 0) std::this_thread::yield();
    delete old;
}

extern "C" bool psx_host_overlay_has_draw(void) { return s_record.load() != nullptr; }

extern "C" void psx_host_overlay_draw(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    s_drawing.fetch_add(1);
    const OverlayDraw* record = s_record.load();
    if (record != nullptr) {
        t_inside = true;
        record->fn(width, height, record->user);
        t_inside = false;
    }
    s_drawing.fetch_sub(1);
}
