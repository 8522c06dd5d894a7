// Guest threads: the thread-model switch, host fibers on user contexts and the host-thread table.
#include "runtime/bios/guest_threads.h"

#include <ucontext.h>

#include <cstdlib>
#include <cstring>

#include "runtime/env_switch.h"
#include "runtime/exceptions/crash_report.h"

struct PsxFiber {
    ucontext_t context;
    void* stack;
    void (*entry)(void*);
    void* arg;
};

enum : size_t { FIBER_MIN_STACK = 128 * 1024, THREAD_STACK_FLOOR_KB = 256, THREAD_STACK_DEFAULT_KB = 1024 };

static int s_default = 1;
static int s_cached = -1;
static PsxFiber* s_current = nullptr;
static PsxHostThread s_threads[PSX_HOST_THREAD_CAPACITY];
static size_t s_stack_bytes = 0;

extern "C" void psx_hle_scheduler_set_default(int on) { s_default = on != 0; }

extern "C" int psx_hle_scheduler_enabled(void) {
    if (s_cached < 0) {
        const char* v = env_switch_text("PSX_HLE_SCHEDULER");
        s_cached = (v != nullptr && v[0] != '\0') ? (v[0] != '0') : s_default;
    }
    return s_cached;
}

extern "C" PsxFiber* psx_fiber_convert_thread(void) {
    if (s_current == nullptr) {
        PsxFiber* f = static_cast<PsxFiber*>(std::calloc(1, sizeof(PsxFiber)));
        if (f == nullptr) return nullptr;
        s_current = f;
    }
    return s_current;
}

extern "C" PsxFiber* psx_fiber_current(void) { return s_current; }

// Every fiber starts here: the current fiber is the one just switched to.
static void fiber_trampoline(void) {
    PsxFiber* f = s_current;
    f->entry(f->arg);
    std::abort();
}

// A context that starts in the trampoline on the fiber's own stack; 0 on failure.
static int prepare_context(PsxFiber* f, size_t bytes) {
    if (getcontext(&f->context) != 0) return 0;
    f->context.uc_stack.ss_sp = f->stack;
    f->context.uc_stack.ss_size = bytes;
    f->context.uc_link = nullptr;
    makecontext(&f->context, fiber_trampoline, 0);
    return 1;
}

extern "C" PsxFiber* psx_fiber_create(size_t stack_bytes, void (*entry)(void*), void* arg) {
    if (entry == nullptr) return nullptr;
    size_t bytes = stack_bytes < FIBER_MIN_STACK ? FIBER_MIN_STACK : stack_bytes;
    PsxFiber* f = static_cast<PsxFiber*>(std::calloc(1, sizeof(PsxFiber)));
    if (f == nullptr) return nullptr;
    f->stack = std::malloc(bytes);
    f->entry = entry;
    f->arg = arg;
    if (f->stack == nullptr || !prepare_context(f, bytes)) {
        std::free(f->stack);
        std::free(f);
        return nullptr;
    }
    return f;
}

extern "C" void psx_fiber_switch(PsxFiber* fiber) {
    if (fiber == nullptr || fiber == s_current) return;
    // The running context needs a record to be saved into.
    PsxFiber* previous = psx_fiber_convert_thread();
    if (previous == nullptr) return;
    s_current = fiber;
    swapcontext(&previous->context, &fiber->context);
}

extern "C" void psx_fiber_destroy(PsxFiber* fiber) {
    if (fiber == nullptr) return;
    std::free(fiber->stack);
    std::free(fiber);
}

extern "C" PsxHostThread* psx_find_host_thread(uint32_t tcb) {
    for (PsxHostThread& t : s_threads) {
        if (t.in_use && t.tcb == tcb) return &t;
    }
    return nullptr;
}

extern "C" PsxHostThread* psx_alloc_host_thread(void) {
    for (PsxHostThread& t : s_threads) {
        if (t.in_use) continue;
        t = PsxHostThread{};
        t.in_use = 1;
        return &t;
    }
    psx_crash_report("BIOS thread fiber table full");
}

extern "C" size_t psx_thread_fiber_stack_bytes(void) {
    if (s_stack_bytes == 0) {
        size_t kb = THREAD_STACK_DEFAULT_KB;
        const char* v = env_switch_text("PSX_FIBER_STACK_KB");
        if (v != nullptr && v[0] != '\0') kb = std::strtoull(v, nullptr, 10);
        if (kb <= THREAD_STACK_FLOOR_KB) kb = THREAD_STACK_FLOOR_KB;
        s_stack_bytes = kb * 1024;
    }
    return s_stack_bytes;
}

extern "C" void psx_guest_threads_env_reset_for_test(void) {
    s_cached = -1;
    s_stack_bytes = 0;
}

extern "C" void psx_host_threads_reset_for_test(void) {
    for (PsxHostThread& t : s_threads) {
        if (t.in_use && t.owned && t.fiber != s_current) psx_fiber_destroy(t.fiber);
        t = PsxHostThread{};
    }
}
