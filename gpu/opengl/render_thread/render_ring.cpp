// Render-thread command ring: positions only grow, records start on 16-byte boundaries, a filler
// pads to the buffer's end when a record would cross it.
#include "gpu/opengl/render_thread/render_ring.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/env_switch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr uint64_t kMinRingBytes = 1u << 20;
constexpr uint64_t kPublishBytes = 16384;
constexpr uint64_t kWakeBytes = 131072;
constexpr uint64_t kWakeRecords = 256;
constexpr int kSpins = 4096;
constexpr uint16_t kFrameEndSub = 0x8000;
constexpr int kAcquireLog = 64;

struct alignas(64) PublishedSide {
    std::atomic<uint64_t> head{0};
    std::atomic<uint64_t> frames_produced{0};
};

struct alignas(64) ConsumedSide {
    std::atomic<uint64_t> position{0};
    std::atomic<uint64_t> frames_consumed{0};
};

struct alignas(64) ProducerSide {
    uint64_t head;
    uint64_t cached_consumer;
    uint64_t unpublished_bytes;
    uint64_t unpublished_records;
    uint64_t publish_threshold;
    uint64_t open_start;
    uint64_t open_size;
    int open;
    uint64_t wake_bytes;
    uint64_t wake_records;
    uint32_t sequence;
    int held;
    RenderThreadStats stats;
};

struct Ring {
    uint8_t* buffer = nullptr;
    uint64_t size = 0;
    uint64_t mask = 0;
    int max_frames = 1;
    RenderThreadConfig config{};
    PublishedSide published;
    ConsumedSide consumed;
    ProducerSide producer{};
    std::atomic<uint64_t> busy_ns{0};
    std::atomic<uint64_t> idle_ns{0};
    std::atomic<uint64_t> backpressure_events{0};
    std::atomic<int> consumer_sleeping{0};
    std::atomic<int> producer_waiting{0};
    std::atomic<int> running{0};
    pthread_mutex_t mutex;
    pthread_cond_t consumer_wake;
    pthread_cond_t producer_wake;
    int acquire_request = 0;  // these three under the mutex
    int stop_request = 0;
    int parked = 0;
    uint64_t tick_deadline = 0;  // render thread only
    RenderAcquireEvent acquire_log[kAcquireLog]{};
    uint64_t acquire_total = 0;
    pthread_t thread{};
};

Ring s_ring;
thread_local int t_on_render_thread = 0;

uint64_t publish_threshold_from_env() {
    const char* text = env_switch_text("PSX_RENDER_THREAD_PUBLISH");
    if (text == nullptr || *text == '\0') return 32;
    uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || value > 4096) return 32;
        value = value * 10 + static_cast<uint64_t>(*c - '0');
    }
    return value >= 1 && value <= 4096 ? value : 32;
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

void publish() {
    ProducerSide& p = s_ring.producer;
    s_ring.published.head.store(p.head, std::memory_order_seq_cst);
    p.unpublished_bytes = 0;
    p.unpublished_records = 0;
}

// Wakes the render thread only when it sleeps; the sleeping flag is set under the mutex before it
// re-tests for work, so a publish followed by this test cannot be missed.
void wake_consumer() {
    s_ring.producer.wake_bytes = 0;
    s_ring.producer.wake_records = 0;
    if (s_ring.consumer_sleeping.load(std::memory_order_seq_cst) == 0) return;
    pthread_mutex_lock(&s_ring.mutex);
    pthread_cond_broadcast(&s_ring.consumer_wake);
    pthread_mutex_unlock(&s_ring.mutex);
}

// Sleeps on the producer's condition until `done` holds; the render thread broadcasts after every
// record while the waiting flag is set.
template <typename Done>
void producer_wait(Done done) {
    pthread_mutex_lock(&s_ring.mutex);
    s_ring.producer_waiting.store(1, std::memory_order_seq_cst);
    while (!done()) pthread_cond_wait(&s_ring.producer_wake, &s_ring.mutex);
    s_ring.producer_waiting.store(0, std::memory_order_seq_cst);
    pthread_mutex_unlock(&s_ring.mutex);
}

uint64_t load_consumer() {
    return s_ring.producer.cached_consumer = s_ring.consumed.position.load(std::memory_order_seq_cst);
}

// Waits until the ring has room up to position `end`; `counted` books it as a ring-full wait.
void wait_for_room(uint64_t end, bool counted) {
    ProducerSide& p = s_ring.producer;
    if (end - p.cached_consumer <= s_ring.size) return;
    if (end - load_consumer() <= s_ring.size || end - load_consumer() <= s_ring.size) return;
    const uint64_t start = rt_now_ns();
    if (counted) ++p.stats.ring_full_waits;
    publish();
    wake_consumer();
    producer_wait([end] { return end - load_consumer() <= s_ring.size; });
    if (counted) {
        p.stats.ring_full_ns += rt_now_ns() - start;
        s_ring.backpressure_events.fetch_add(1);
    }
}

RenderCommandHeader* header_at(uint64_t position) {
    return reinterpret_cast<RenderCommandHeader*>(s_ring.buffer + (position & s_ring.mask));
}

void* thread_entry(void*) {
    render_main();
    return nullptr;
}

void init_sync() {
    pthread_mutex_init(&s_ring.mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&s_ring.consumer_wake, &attr);
    pthread_cond_init(&s_ring.producer_wake, nullptr);
    pthread_condattr_destroy(&attr);
}

void destroy_sync() {
    pthread_cond_destroy(&s_ring.consumer_wake);
    pthread_cond_destroy(&s_ring.producer_wake);
    pthread_mutex_destroy(&s_ring.mutex);
}

void reset_state(const RenderThreadConfig& config, uint8_t* buffer) {
    s_ring.buffer = buffer;
    s_ring.size = config.ring_bytes;
    s_ring.mask = config.ring_bytes - 1;
    s_ring.max_frames = config.max_frames < 2 ? 1 : config.max_frames;
    s_ring.config = config;
    s_ring.published.head.store(0);
    s_ring.published.frames_produced.store(0);
    s_ring.consumed.position.store(0);
    s_ring.consumed.frames_consumed.store(0);
    s_ring.producer = ProducerSide{};
    s_ring.producer.publish_threshold = publish_threshold_from_env();
    s_ring.busy_ns.store(0);
    s_ring.idle_ns.store(0);
    s_ring.backpressure_events.store(0);
    s_ring.consumer_sleeping.store(0);
    s_ring.producer_waiting.store(0);
    s_ring.acquire_request = 0;
    s_ring.stop_request = 0;
    s_ring.parked = 0;
    s_ring.tick_deadline = 0;
    std::memset(s_ring.acquire_log, 0, sizeof(s_ring.acquire_log));
    s_ring.acquire_total = 0;
}

void run_tick() {
    if (s_ring.config.tick == nullptr || s_ring.tick_deadline == 0) return;
    const uint64_t now = rt_now_ns();
    if (now < s_ring.tick_deadline) return;
    s_ring.tick_deadline = 0;
    const uint64_t next = s_ring.config.tick(s_ring.config.user, now);
    if (next != 0 && (s_ring.tick_deadline == 0 || next < s_ring.tick_deadline)) s_ring.tick_deadline = next;
    s_ring.busy_ns.fetch_add(rt_now_ns() - now);
}

bool work_published(uint64_t position) {
    return s_ring.published.head.load(std::memory_order_seq_cst) != position;
}

// Waits for work, a stop or an acquire request, up to the tick deadline; parks while acquired.
// Returns false when the thread should leave. Called with the mutex unlocked.
bool sleep_and_park(uint64_t position, int* holds_context) {
    const uint64_t start = rt_now_ns();
    pthread_mutex_lock(&s_ring.mutex);
    s_ring.consumer_sleeping.store(1, std::memory_order_seq_cst);
    while (!work_published(position) && s_ring.stop_request == 0 && s_ring.acquire_request == 0) {
        const uint64_t deadline = s_ring.config.tick != nullptr ? s_ring.tick_deadline : 0;
        if (deadline == 0) {
            pthread_cond_wait(&s_ring.consumer_wake, &s_ring.mutex);
            continue;
        }
        if (rt_now_ns() >= deadline) break;
        timespec until{static_cast<time_t>(deadline / 1000000000u), static_cast<long>(deadline % 1000000000u)};
        pthread_cond_timedwait(&s_ring.consumer_wake, &s_ring.mutex, &until);
    }
    s_ring.consumer_sleeping.store(0, std::memory_order_seq_cst);
    if (s_ring.acquire_request != 0 && !work_published(position)) {
        pthread_mutex_unlock(&s_ring.mutex);
        s_ring.config.ctx(s_ring.config.user, 0);
        *holds_context = 0;
        pthread_mutex_lock(&s_ring.mutex);
        s_ring.parked = 1;
        pthread_cond_broadcast(&s_ring.producer_wake);
        while (s_ring.acquire_request != 0 && s_ring.stop_request == 0)
            pthread_cond_wait(&s_ring.consumer_wake, &s_ring.mutex);
        s_ring.parked = 0;
        if (s_ring.stop_request == 0) {
            pthread_mutex_unlock(&s_ring.mutex);
            s_ring.config.ctx(s_ring.config.user, 1);
            *holds_context = 1;
            pthread_mutex_lock(&s_ring.mutex);
        }
    }
    const bool leave = s_ring.stop_request != 0 && !work_published(position);
    pthread_mutex_unlock(&s_ring.mutex);
    s_ring.idle_ns.fetch_add(rt_now_ns() - start);
    return !leave;
}

}  // namespace

extern "C" {

uint64_t rt_now_ns(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

int rt_start(const RenderThreadConfig* config) {
    if (config == nullptr || s_ring.running.load() != 0 || config->exec == nullptr || config->ctx == nullptr) return 0;
    const uint64_t bytes = config->ring_bytes;
    if (bytes < kMinRingBytes || (bytes & (bytes - 1)) != 0) return 0;
    auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    if (buffer == nullptr) return 0;
    std::memset(buffer, 0, bytes);  // fault the pages in now rather than on the hot path
    reset_state(*config, buffer);
    init_sync();
    config->ctx(config->user, 0);
    s_ring.running.store(1);
    if (pthread_create(&s_ring.thread, nullptr, thread_entry, nullptr) != 0) {
        s_ring.running.store(0);
        config->ctx(config->user, 1);
        destroy_sync();
        std::free(buffer);
        s_ring.buffer = nullptr;
        return 0;
    }
    return 1;
}

void rt_stop(void) {
    if (s_ring.running.load() == 0) return;
    const int held = s_ring.producer.held;
    if (held == 0) rt_drain();
    pthread_mutex_lock(&s_ring.mutex);
    s_ring.stop_request = 1;
    s_ring.acquire_request = 0;
    pthread_cond_broadcast(&s_ring.consumer_wake);
    pthread_mutex_unlock(&s_ring.mutex);
    pthread_join(s_ring.thread, nullptr);
    s_ring.running.store(0);
    s_ring.producer.held = 0;
    if (held == 0) s_ring.config.ctx(s_ring.config.user, 1);
    destroy_sync();
    std::free(s_ring.buffer);
    s_ring.buffer = nullptr;
}

int rt_running(void) { return s_ring.running.load(); }
int rt_on_render_thread(void) { return t_on_render_thread; }
int rt_held(void) { return s_ring.producer.held; }

void* rt_cmd_begin(uint16_t op, uint16_t sub, uint32_t length) {
    ProducerSide& p = s_ring.producer;
    if (op == 0 || s_ring.running.load(std::memory_order_relaxed) == 0 || p.open != 0) return nullptr;
    const uint64_t size = (static_cast<uint64_t>(length) + 31) & ~static_cast<uint64_t>(15);
    if (size > s_ring.size / 2) {
        ++p.stats.oversize;
        return nullptr;
    }
    const uint64_t offset = p.head & s_ring.mask;
    const uint64_t filler = offset + size > s_ring.size ? s_ring.size - offset : 0;
    wait_for_room(p.head + filler + size, true);
    uint64_t start = p.head;
    if (filler != 0) {
        RenderCommandHeader* pad = header_at(start);
        *pad = RenderCommandHeader{static_cast<uint32_t>(filler), 0, 0, 0, 0};
        start += filler;
    }
    RenderCommandHeader* header = header_at(start);
    *header = RenderCommandHeader{static_cast<uint32_t>(size), op, sub, length, p.sequence++};
    p.open_start = start;
    p.open_size = size;
    p.open = 1;
    return header + 1;
}

void rt_cmd_commit(void) {
    ProducerSide& p = s_ring.producer;
    if (p.open == 0) return;
    p.open = 0;
    const uint64_t head = p.open_start + p.open_size;
    p.unpublished_bytes += head - p.head;
    p.unpublished_records += 1;
    p.head = head;
    p.stats.records += 1;
    p.stats.bytes += p.open_size;
    if (head - p.cached_consumer > p.stats.ring_high_water) p.stats.ring_high_water = head - p.cached_consumer;
    p.wake_bytes += p.open_size;
    p.wake_records += 1;
    if (p.unpublished_records >= p.publish_threshold || p.unpublished_bytes >= kPublishBytes) publish();
    if (p.wake_bytes >= kWakeBytes || p.wake_records >= kWakeRecords) wake_consumer();
}

void rt_frame_end(void) {
    if (s_ring.running.load() == 0) return;
    ProducerSide& p = s_ring.producer;
    const uint64_t produced = s_ring.published.frames_produced.fetch_add(1) + 1;
    if (p.held != 0) {
        s_ring.consumed.frames_consumed.fetch_add(1);
        return;
    }
    wait_for_room(p.head + 16, false);
    *header_at(p.head) = RenderCommandHeader{16, 0, kFrameEndSub, 0, 0};
    p.head += 16;
    publish();
    wake_consumer();
    const uint64_t max = static_cast<uint64_t>(s_ring.max_frames);
    if (produced - s_ring.consumed.frames_consumed.load() <= max) return;
    const uint64_t start = rt_now_ns();
    ++p.stats.backpressure_waits;
    producer_wait([produced, max] { return produced - s_ring.consumed.frames_consumed.load() <= max; });
    p.stats.backpressure_ns += rt_now_ns() - start;
    s_ring.backpressure_events.fetch_add(1);
}

int rt_frames_ahead(void) {
    const uint64_t produced = s_ring.published.frames_produced.load();
    const uint64_t consumed = s_ring.consumed.frames_consumed.load();
    return produced > consumed + 1 ? static_cast<int>(produced - consumed - 1) : 0;
}

void rt_drain(void) {
    ProducerSide& p = s_ring.producer;
    if (s_ring.running.load() == 0 || p.held != 0) return;
    publish();
    if (load_consumer() == p.head) return;
    wake_consumer();
    const uint64_t head = p.head;
    producer_wait([head] { return load_consumer() == head; });
}

void rt_acquire(const char* reason) {
    ProducerSide& p = s_ring.producer;
    if (s_ring.running.load() == 0 || p.held != 0) return;
    const uint64_t start = rt_now_ns();
    rt_drain();
    pthread_mutex_lock(&s_ring.mutex);
    s_ring.acquire_request = 1;
    pthread_cond_broadcast(&s_ring.consumer_wake);
    const int parked = s_ring.parked;
    pthread_mutex_unlock(&s_ring.mutex);
    if (parked == 0) {
        publish();
        wake_consumer();
        producer_wait([] { return s_ring.parked != 0; });
    }
    s_ring.config.ctx(s_ring.config.user, 1);
    p.held = 1;
    const uint64_t elapsed = rt_now_ns() - start;
    p.stats.acquires += 1;
    p.stats.acquire_ns += elapsed;
    s_ring.acquire_log[s_ring.acquire_total & (kAcquireLog - 1)] =
        RenderAcquireEvent{s_ring.published.frames_produced.load(), elapsed, reason != nullptr ? reason : "?"};
    ++s_ring.acquire_total;
}

void rt_release(void) {
    ProducerSide& p = s_ring.producer;
    if (s_ring.running.load() == 0 || p.held == 0) return;
    s_ring.config.ctx(s_ring.config.user, 0);
    pthread_mutex_lock(&s_ring.mutex);
    s_ring.acquire_request = 0;
    pthread_cond_broadcast(&s_ring.consumer_wake);
    pthread_mutex_unlock(&s_ring.mutex);
    p.held = 0;
    p.stats.releases += 1;
}

void rt_tick_at(uint64_t ns) {
    if (t_on_render_thread == 0 || ns == 0) return;
    if (s_ring.tick_deadline == 0 || ns < s_ring.tick_deadline) s_ring.tick_deadline = ns;
}

uint64_t rt_render_idle_ns(void) { return s_ring.idle_ns.load(); }
uint64_t rt_backpressure_events(void) { return s_ring.backpressure_events.load(); }

RenderThreadStats* rt_get_stats(RenderThreadStats* out) {
    if (out == nullptr) return out;
    *out = s_ring.producer.stats;
    out->frames_produced = s_ring.published.frames_produced.load();
    out->frames_consumed = s_ring.consumed.frames_consumed.load();
    out->render_busy_ns = s_ring.busy_ns.load();
    out->render_idle_ns = s_ring.idle_ns.load();
    out->max_frames = s_ring.max_frames;
    out->running = s_ring.running.load();
    out->held = s_ring.producer.held;
    return out;
}

int rt_acquire_events(RenderAcquireEvent* out, int max) {
    if (out == nullptr || max < 1) return 0;
    uint64_t n = s_ring.acquire_total < kAcquireLog ? s_ring.acquire_total : kAcquireLog;
    if (n > static_cast<uint64_t>(max)) n = static_cast<uint64_t>(max);
    for (uint64_t i = 0; i < n; ++i) out[i] = s_ring.acquire_log[(s_ring.acquire_total - 1 - i) & (kAcquireLog - 1)];
    return static_cast<int>(n);
}

void render_main(void) {
    t_on_render_thread = 1;
    s_ring.config.ctx(s_ring.config.user, 1);
    int holds_context = 1;
    uint64_t position = s_ring.consumed.position.load();
    uint64_t stretch_start = 0;
    int stretch_records = 0;
    for (;;) {
        run_tick();
        if (!work_published(position)) {
            if (stretch_records != 0) s_ring.busy_ns.fetch_add(rt_now_ns() - stretch_start);
            stretch_records = 0;
            bool appeared = false;
            for (int i = 0; i < kSpins && !appeared; ++i) {
                cpu_relax();
                appeared = work_published(position);
            }
            if (appeared) continue;
            if (!sleep_and_park(position, &holds_context)) break;
            continue;
        }
        if (stretch_records == 0) stretch_start = rt_now_ns();
        const RenderCommandHeader* header = header_at(position);
        if (header->op != 0)
            s_ring.config.exec(s_ring.config.user, header, header + 1);
        else if ((header->sub & kFrameEndSub) != 0)
            s_ring.consumed.frames_consumed.fetch_add(1, std::memory_order_seq_cst);
        position += header->size;
        s_ring.consumed.position.store(position, std::memory_order_seq_cst);
        if (++stretch_records == 64) {
            const uint64_t now = rt_now_ns();
            s_ring.busy_ns.fetch_add(now - stretch_start);
            stretch_start = now;
            stretch_records = 1;
        }
        if (s_ring.producer_waiting.load(std::memory_order_seq_cst) != 0) {
            pthread_mutex_lock(&s_ring.mutex);
            pthread_cond_broadcast(&s_ring.producer_wake);
            pthread_mutex_unlock(&s_ring.mutex);
        }
    }
    if (holds_context != 0) s_ring.config.ctx(s_ring.config.user, 0);
    t_on_render_thread = 0;
}

}  // extern "C"
