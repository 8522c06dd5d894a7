// The present thread: the slot queue shared by the render thread and the present thread, the slot
// framebuffers, and the OpenGL callbacks of the second context.
#include "gpu/opengl/presenting/gl_present_thread.h"

#include "platform/sdl/sdl3.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include <pthread.h>

#include "gpu/opengl/gl_functions.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_window_swap.h"

namespace {

constexpr int kMaxSlots = 4;

struct PresentQueue {
    PresentThreadConfig config{};
    int state[kMaxSlots] = {};  // 0 free, 1 drawn by the render thread, 2 queued, 3 being shown
    void* pending[kMaxSlots] = {};
    void* completion[kMaxSlots] = {};
    int fifo[kMaxSlots] = {};
    int head = 0, count = 0;
    int current = -1;
    bool running = false, stop = false, started = false;
    int start_ok = 0;
    pthread_t thread{};  // plain handle: a process exit with the thread running must not terminate
    PresentThreadStats stats{};
};

// Never destroyed: the present thread may still wait on them while the process exits.
std::mutex& s_mutex = *new std::mutex;
std::condition_variable& s_cond = *new std::condition_variable;
PresentQueue s_q;

struct SlotTarget {
    GLuint fbo = 0, tex = 0, rb = 0;
    int w = 0, h = 0;
    uint32_t generation = 0;
    int failed_w = 0, failed_h = 0;  // the size whose framebuffer was incomplete
};

struct PresentThreadGl {
    int requested = 0;
    int slots = 3;
    int active = 0;
    GLenum format = GL_RGBA8;
    SDL_GLContext context = nullptr;
    SlotTarget targets[kMaxSlots];
    GLuint read_fbo[kMaxSlots] = {};
    uint32_t read_generation[kMaxSlots] = {};
    uint32_t interval_generation = 0;
    int interval_known = 0;
};

PresentThreadGl s_gl;

uint64_t now_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void* present_main(void*) {
    const int ok = s_q.config.ctx(s_q.config.user, 1) ? 1 : 0;
    std::unique_lock<std::mutex> lock(s_mutex);
    s_q.started = true;
    s_q.start_ok = ok;
    s_cond.notify_all();
    if (!ok) return nullptr;
    for (;;) {
        s_cond.wait(lock, [] { return s_q.count > 0 || s_q.stop; });
        if (s_q.count == 0) break;
        const int slot = s_q.fifo[s_q.head];
        s_q.head = (s_q.head + 1) % kMaxSlots;
        --s_q.count;
        s_q.state[slot] = 3;
        void* fence = s_q.pending[slot];
        s_q.pending[slot] = nullptr;
        lock.unlock();
        const uint64_t start = now_ns();
        void* done = s_q.config.present(s_q.config.user, slot, fence);
        const uint64_t took = now_ns() - start;
        lock.lock();
        ++s_q.stats.presents;
        s_q.stats.swap_ns += took;
        s_q.stats.swap_ns_max = std::max(s_q.stats.swap_ns_max, took);
        s_q.completion[slot] = done;
        s_q.state[slot] = 0;
        s_cond.notify_all();
    }
    for (void*& fence : s_q.completion) {
        if (fence != nullptr && s_q.config.dispose) s_q.config.dispose(s_q.config.user, fence);
        fence = nullptr;
    }
    lock.unlock();
    s_q.config.ctx(s_q.config.user, 0);
    return nullptr;
}

void window_pixels(int* w, int* h) {
    *w = *h = 1;
    if (g_gl_ctx.window != nullptr) SDL_GetWindowSizeInPixels(g_gl_ctx.window, w, h);
    *w = std::max(*w, 1);
    *h = std::max(*h, 1);
}

void delete_target(SlotTarget& t) {
    if (t.fbo) glf.DeleteFramebuffers(1, &t.fbo);
    if (t.rb) glf.DeleteRenderbuffers(1, &t.rb);
    if (t.tex) glf.DeleteTextures(1, &t.tex);
    t.fbo = t.rb = t.tex = 0;
    t.w = t.h = 0;
}

bool is_slot_fbo(GLint framebuffer) {
    for (const SlotTarget& t : s_gl.targets)
        if (framebuffer != 0 && GLuint(framebuffer) == t.fbo) return true;
    return false;
}

}  // namespace

extern "C" {

void gl_renderer_set_present_thread(int on, int slots) {
    s_gl.requested = on != 0;
    slots = std::min(slots, 4);
    s_gl.slots = slots < 3 ? 2 : slots;
}

int gl_renderer_present_thread_active(void) { return s_gl.active; }

int pt_start(const PresentThreadConfig* config) {
    if (config == nullptr || s_q.running || !config->ctx || !config->present || config->slots < 2 ||
        config->slots > kMaxSlots)
        return 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_q.config = *config;
        s_q.head = s_q.count = 0;
        for (int i = 0; i < kMaxSlots; ++i) {
            s_q.state[i] = 0;
            s_q.pending[i] = s_q.completion[i] = nullptr;
        }
        s_q.current = 0;
        s_q.state[0] = 1;
        s_q.stop = s_q.started = false;
        s_q.start_ok = 0;
        s_q.stats = PresentThreadStats{};
        s_q.stats.slots = config->slots;
    }
    if (pthread_create(&s_q.thread, nullptr, present_main, nullptr) != 0) return 0;
    std::unique_lock<std::mutex> lock(s_mutex);
    s_cond.wait(lock, [] { return s_q.started; });
    if (!s_q.start_ok) {
        lock.unlock();
        pthread_join(s_q.thread, nullptr);
        s_q.current = -1;
        return 0;
    }
    s_q.running = true;
    return 1;
}

void pt_stop(void) {
    if (!s_q.running) return;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_q.stop = true;
        s_cond.notify_all();
    }
    pthread_join(s_q.thread, nullptr);
    s_q.running = false;
    s_q.current = -1;
}

int pt_running(void) { return s_q.running ? 1 : 0; }
int pt_current(void) { return s_q.running ? s_q.current : -1; }

int pt_submit(void* fence, void** returned, uint64_t* wait_ns) {
    if (returned) *returned = nullptr;
    if (wait_ns) *wait_ns = 0;
    if (!s_q.running) return -1;
    std::unique_lock<std::mutex> lock(s_mutex);
    const int slots = s_q.config.slots;
    const int cur = s_q.current;
    s_q.pending[cur] = fence;
    s_q.state[cur] = 2;
    s_q.fifo[(s_q.head + s_q.count) % kMaxSlots] = cur;
    ++s_q.count;
    ++s_q.stats.submits;
    s_q.stats.queued_high = std::max(s_q.stats.queued_high, s_q.count);
    s_cond.notify_all();
    uint64_t wait_start = 0;
    int chosen = -1;
    for (;;) {
        for (int i = 0; i < slots && chosen < 0; ++i) {
            const int slot = (cur + 1 + i) % slots;
            if (s_q.state[slot] == 0) chosen = slot;
        }
        if (chosen >= 0) break;
        if (wait_start == 0) {
            wait_start = now_ns();
            ++s_q.stats.waits;
        }
        s_cond.wait(lock);
    }
    if (wait_start != 0) {
        const uint64_t waited = now_ns() - wait_start;
        s_q.stats.wait_ns += waited;
        if (wait_ns) *wait_ns = waited;
    }
    s_q.state[chosen] = 1;
    s_q.current = chosen;
    void* done = s_q.completion[chosen];
    s_q.completion[chosen] = nullptr;
    lock.unlock();
    if (returned) *returned = done;
    else if (done && s_q.config.dispose) s_q.config.dispose(s_q.config.user, done);
    return chosen;
}

void pt_drain(void) {
    std::unique_lock<std::mutex> lock(s_mutex);
    s_cond.wait(lock, [] {
        if (s_q.count > 0) return false;
        for (int s : s_q.state)
            if (s == 3) return false;
        return true;
    });
}

void pt_get_stats(PresentThreadStats* out) {
    if (out == nullptr) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    *out = s_q.stats;
}

int32_t pt_cb_ctx(void*, int32_t flag) {
    if (flag) {
        if (SDL_GL_MakeCurrent(g_gl_ctx.window, s_gl.context) != 0) return 0;
        s_gl.interval_known = 0;
        return 1;
    }
    for (int i = 0; i < kMaxSlots; ++i) {
        if (s_gl.read_fbo[i]) glf.DeleteFramebuffers(1, &s_gl.read_fbo[i]);
        s_gl.read_fbo[i] = 0;
        s_gl.read_generation[i] = 0;
    }
    glf.Finish();
    SDL_GL_MakeCurrent(g_gl_ctx.window, nullptr);
    return 1;
}

void* pt_cb_present(void*, int32_t slot, void* fence) {
    if (!s_gl.interval_known || s_gl.interval_generation != g_gl_ctx.swap_interval_changes) {
        s_gl.interval_known = 1;
        s_gl.interval_generation = g_gl_ctx.swap_interval_changes;
        // Vsync the swap watchdog switched off stays off on this context too.
        const int interval = swap_watchdog_vsync_off() ? 0 : g_gl_ctx.swap_interval.load();
        if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0)
            SDL_GL_SetSwapInterval(1);
    }
    if (fence != nullptr) {
        glf.WaitSync(static_cast<GLsync>(fence), 0, GL_TIMEOUT_IGNORED);
        glf.DeleteSync(static_cast<GLsync>(fence));
    }
    const SlotTarget& t = s_gl.targets[slot];
    if (s_gl.read_fbo[slot] == 0) glf.GenFramebuffers(1, &s_gl.read_fbo[slot]);
    gl_real_bind_framebuffer(GL_READ_FRAMEBUFFER, s_gl.read_fbo[slot]);
    if (s_gl.read_generation[slot] != t.generation) {
        glf.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
        s_gl.read_generation[slot] = t.generation;
    }
    gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glf.Disable(GL_SCISSOR_TEST);
    int ww = 1, wh = 1;
    window_pixels(&ww, &wh);
    if (ww == t.w && wh == t.h) {
        glf.BlitFramebuffer(0, 0, t.w, t.h, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        glf.Viewport(0, 0, ww, wh);
        glf.ClearColor(0, 0, 0, 1);
        glf.Clear(GL_COLOR_BUFFER_BIT);
        glf.BlitFramebuffer(0, 0, t.w, t.h, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    GLsync done = glf.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl_window_swap();
    return done;
}

void pt_cb_dispose(void*, void* fence) {
    if (fence != nullptr) glf.DeleteSync(static_cast<GLsync>(fence));
}

int gl_renderer_present_thread_json(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    PresentThreadStats st{};
    pt_get_stats(&st);
    const double avg = st.presents ? double(st.swap_ns) / double(st.presents) / 1e6 : 0.0;
    return std::snprintf(buffer, size_t(size),
                         "\"present_thread\":{\"active\":%d,\"slots\":%d,\"submits\":%llu,\"presents\":%llu,"
                         "\"waits\":%llu,\"wait_ms\":%.3f,\"swap_ms_avg\":%.3f,\"swap_ms_max\":%.3f,"
                         "\"queued_high\":%d}",
                         s_gl.active, st.slots, (unsigned long long)st.submits, (unsigned long long)st.presents,
                         (unsigned long long)st.waits, double(st.wait_ns) / 1e6, avg, double(st.swap_ns_max) / 1e6,
                         st.queued_high);
}

}  // extern "C"

int pt_active(void) { return s_gl.active; }

GLuint pt_target_fbo(void) {
    const int slot = pt_current();
    if (slot < 0 || !s_gl.active) return 0;
    SlotTarget& t = s_gl.targets[slot];
    int ww = 1, wh = 1;
    window_pixels(&ww, &wh);
    if (t.fbo != 0 && t.w == ww && t.h == wh) return t.fbo;
    if (t.fbo == 0 && t.failed_w == ww && t.failed_h == wh) return 0;
    GLint texture = 0, renderbuffer = 0;
    glf.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glf.GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    delete_target(t);
    glf.GenTextures(1, &t.tex);
    glf.BindTexture(GL_TEXTURE_2D, t.tex);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glf.TexImage2D(GL_TEXTURE_2D, 0, GLint(s_gl.format), ww, wh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glf.GenRenderbuffers(1, &t.rb);
    glf.BindRenderbuffer(GL_RENDERBUFFER, t.rb);
    glf.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, ww, wh);
    glf.GenFramebuffers(1, &t.fbo);
    gl_real_bind_framebuffer(GL_FRAMEBUFFER, t.fbo);
    glf.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
    glf.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.rb);
    t.w = ww;
    t.h = wh;
    ++t.generation;
    if (glf.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // An incomplete slot would show black frames: the window takes the drawing instead.
        std::printf("psxzorv: present thread: slot FBO incomplete\n");
        delete_target(t);
        t.failed_w = ww;
        t.failed_h = wh;
    }
    glf.BindTexture(GL_TEXTURE_2D, GLuint(texture));
    glf.BindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
    return t.fbo;
}

int pt_begin(void) {
    if (!s_gl.requested || s_gl.active || g_gl_ctx.window == nullptr || g_gl_ctx.context == nullptr) return 0;
    if (!glf.FenceSync || !glf.WaitSync || !glf.DeleteSync) {
        std::printf("psxzorv: present thread: no sync objects; swaps stay on the render thread\n");
        return 0;
    }
    auto get_attachment = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
        SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameteriv"));
    gl_real_bind_framebuffer(GL_FRAMEBUFFER, 0);
    while (glf.GetError() != GL_NO_ERROR) {
    }
    GLint alpha = 8;
    if (get_attachment) get_attachment(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    s_gl.format = (get_attachment && glf.GetError() == GL_NO_ERROR && alpha == 0) ? GL_RGB8 : GL_RGBA8;
    auto* main_context = static_cast<SDL_GLContext>(g_gl_ctx.context);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    s_gl.context = SDL_GL_CreateContext(g_gl_ctx.window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (s_gl.context == nullptr) {
        std::printf("psxzorv: present thread: shared context failed (%s); swaps stay on the render thread\n",
                    SDL_GetError());
        SDL_GL_MakeCurrent(g_gl_ctx.window, main_context);
        return 0;
    }
    SDL_GL_MakeCurrent(g_gl_ctx.window, main_context);
    for (int i = 0; i < kMaxSlots; ++i) {
        s_gl.targets[i] = SlotTarget{};
        s_gl.read_fbo[i] = 0;
        s_gl.read_generation[i] = 0;
    }
    const PresentThreadConfig config{s_gl.slots, pt_cb_ctx, pt_cb_present, pt_cb_dispose, nullptr};
    if (pt_start(&config)) {
        s_gl.active = 1;
        std::printf("psxzorv: present thread on (%d slots)\n", s_gl.slots);
        return 1;
    }
    std::printf("psxzorv: present thread: start failed; swaps stay on the render thread\n");
    SDL_GL_DestroyContext(s_gl.context);
    s_gl.context = nullptr;
    SDL_GL_MakeCurrent(g_gl_ctx.window, main_context);
    return 0;
}

void pt_end(void) {
    if (!s_gl.active) return;
    glf.Flush();
    pt_stop();
    s_gl.active = 0;
    for (SlotTarget& t : s_gl.targets) delete_target(t);
    SDL_GL_DestroyContext(s_gl.context);
    s_gl.context = nullptr;
    SDL_GL_MakeCurrent(g_gl_ctx.window, static_cast<SDL_GLContext>(g_gl_ctx.context));
    gl_real_bind_framebuffer(GL_FRAMEBUFFER, 0);
}

int pt_swap(void) {
    if (!s_gl.active || pt_target_fbo() == 0) return 0;
    GLint draw = 0, read = 0;
    glf.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glf.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    GLsync fence = glf.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glf.Flush();
    void* returned = nullptr;
    pt_submit(fence, &returned, nullptr);
    if (returned != nullptr) {
        glf.WaitSync(static_cast<GLsync>(returned), 0, GL_TIMEOUT_IGNORED);
        glf.DeleteSync(static_cast<GLsync>(returned));
    }
    if (is_slot_fbo(draw)) gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, 0);
    if (is_slot_fbo(read)) gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    return 1;
}
