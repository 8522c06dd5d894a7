// Render-thread command ring with fake callbacks: record layout and the wrap, refusals, frames in
// flight, the context hand-over, the acquire log, ticks and the publish threshold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gpu/opengl/render_thread/render_ring.h"

namespace render_ring_test {

namespace {

constexpr uint64_t kMiB = 1u << 20;

// The fake graphics context: how many threads hold it, the most ever at once, and the calls seen.
struct FakeContext {
    std::atomic<int> holders{1};  // the test thread starts as the holder
    std::atomic<int> most{1};
    std::atomic<int> calls{0};
    std::atomic<std::thread::id> owner{};
};
FakeContext* g_ctx = nullptr;
std::function<void(const RenderCommandHeader*, const uint8_t*)>* g_exec = nullptr;
std::atomic<int> g_ticks{0};
std::atomic<uint64_t> g_executed{0};

void fake_ctx(void*, int32_t current) {
    g_ctx->calls.fetch_add(1);
    if (current != 0) {
        const int now = g_ctx->holders.fetch_add(1) + 1;
        int most = g_ctx->most.load();
        while (now > most && !g_ctx->most.compare_exchange_weak(most, now)) {
        }
        g_ctx->owner.store(std::this_thread::get_id());
    } else {
        EXPECT_EQ(g_ctx->owner.load(), std::this_thread::get_id()) << "context released by a thread that lacks it";
        g_ctx->owner.store(std::thread::id{});
        g_ctx->holders.fetch_sub(1);
    }
}

void fake_exec(void*, const RenderCommandHeader* header, const void* payload) {
    EXPECT_EQ(g_ctx->owner.load(), std::this_thread::get_id()) << "record executed without the context";
    EXPECT_NE(rt_on_render_thread(), 0);
    if (*g_exec) (*g_exec)(header, static_cast<const uint8_t*>(payload));
    g_executed.fetch_add(1);
}

uint64_t fake_tick(void*, uint64_t) {
    g_ticks.fetch_add(1);
    return 0;
}

class RenderRing : public ::testing::Test {
protected:
    void SetUp() override {
        g_ctx = &ctx_;
        ctx_.owner.store(std::this_thread::get_id());
        g_exec = &exec_;
        g_ticks.store(0);
        g_executed.store(0);
        unsetenv("PSX_RENDER_THREAD_PUBLISH");
    }
    void TearDown() override {
        rt_stop();
        EXPECT_EQ(ctx_.holders.load(), 1);
        EXPECT_EQ(ctx_.most.load(), 1) << "two threads held the context at once";
        EXPECT_EQ(ctx_.owner.load(), std::this_thread::get_id());
        unsetenv("PSX_RENDER_THREAD_PUBLISH");
        g_exec = nullptr;
        g_ctx = nullptr;
    }
    RenderThreadConfig config(uint64_t ring = kMiB, int max_frames = 2) {
        return RenderThreadConfig{ring, max_frames, fake_exec, fake_ctx, nullptr, fake_tick};
    }
    void start(uint64_t ring = kMiB, int max_frames = 2) {
        const RenderThreadConfig c = config(ring, max_frames);
        ASSERT_EQ(rt_start(&c), 1);
    }
    // Writes one record whose payload bytes are `seed` + index.
    static bool put(uint16_t op, uint32_t length, uint8_t seed) {
        auto* p = static_cast<uint8_t*>(rt_cmd_begin(op, 0, length));
        if (p == nullptr) return false;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        for (uint32_t i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(seed + i);
        rt_cmd_commit();
        return true;
    }
    static bool wait_until(const std::function<bool()>& done, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    FakeContext ctx_;
    std::function<void(const RenderCommandHeader*, const uint8_t*)> exec_;
};

TEST_F(RenderRing, StartRefusalsLeaveTheContextWithTheCaller) {
    RenderThreadConfig no_exec = config();
    no_exec.exec = nullptr;
    RenderThreadConfig no_ctx = config();
    no_ctx.ctx = nullptr;
    const RenderThreadConfig small = config(kMiB / 2);
    const RenderThreadConfig odd = config(3 * kMiB);
    EXPECT_EQ(rt_start(nullptr), 0);
    EXPECT_EQ(rt_start(&no_exec), 0);
    EXPECT_EQ(rt_start(&no_ctx), 0);
    EXPECT_EQ(rt_start(&small), 0);
    EXPECT_EQ(rt_start(&odd), 0);
    EXPECT_EQ(ctx_.calls.load(), 0);
    EXPECT_EQ(rt_running(), 0);
    EXPECT_EQ(rt_cmd_begin(1, 0, 4), nullptr) << "a stopped ring takes no records";
    start();
    const RenderThreadConfig again = config();
    EXPECT_EQ(rt_start(&again), 0) << "the ring already runs";
}

TEST_F(RenderRing, RecordSizesAndRefusals) {
    std::vector<RenderCommandHeader> seen;
    std::mutex m;
    exec_ = [&](const RenderCommandHeader* h, const uint8_t*) {
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(*h);
    };
    start();
    const struct {
        uint32_t length;
        uint32_t size;
    } cases[] = {{0, 16}, {1, 32}, {15, 32}, {16, 32}, {17, 48}, {524272, 524288}};
    for (const auto& c : cases) ASSERT_TRUE(put(3, c.length, 0)) << c.length;
    EXPECT_EQ(rt_cmd_begin(0, 0, 4), nullptr) << "op 0 is refused";
    ASSERT_NE(rt_cmd_begin(5, 7, 8), nullptr);
    EXPECT_EQ(rt_cmd_begin(5, 0, 8), nullptr) << "one record open at a time";
    rt_cmd_commit();
    rt_cmd_commit();  // nothing open: no effect
    EXPECT_EQ(rt_cmd_begin(3, 0, 524273), nullptr) << "one byte above half the ring";
    rt_drain();
    RenderThreadStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.oversize, 1u);
    EXPECT_EQ(st.records, 7u);
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(seen.size(), 7u);
    uint64_t bytes = 0;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].size, cases[i].size) << cases[i].length;
        EXPECT_EQ(seen[i].length, cases[i].length);
        EXPECT_EQ(seen[i].sequence, i);
        bytes += seen[i].size;
    }
    EXPECT_EQ(seen[6].sub, 7);
    EXPECT_EQ(seen[6].sequence, 6u);
    EXPECT_EQ(st.bytes, bytes + 32);
}

TEST_F(RenderRing, RecordCrossingTheEndStartsAtOffsetZeroAfterAFiller) {
    std::vector<std::pair<uintptr_t, uint32_t>> seen;  // header address, sequence
    exec_ = [&](const RenderCommandHeader* h, const uint8_t*) {
        seen.emplace_back(reinterpret_cast<uintptr_t>(h), h->sequence);
    };
    start();
    // Three records of 320 KiB fill 960 KiB; the fourth cannot fit before the end.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(put(2, 320 * 1024 - 16, static_cast<uint8_t>(i)));
    rt_drain();
    ASSERT_EQ(seen.size(), 4u);
    const uintptr_t base = seen[0].first;
    EXPECT_EQ(seen[1].first - base, 320u * 1024);
    EXPECT_EQ(seen[2].first - base, 640u * 1024);
    EXPECT_EQ(seen[3].first, base) << "the record after the filler begins at offset 0";
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i].second, i) << "the filler takes no sequence number";
    RenderThreadStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.bytes, 4u * 320 * 1024) << "fillers are not counted";
}

TEST_F(RenderRing, RandomRecordsAcrossManyWrapsArriveIntactAndInOrder) {
    std::atomic<uint32_t> next{0};
    std::atomic<int> bad{0};
    exec_ = [&](const RenderCommandHeader* h, const uint8_t* p) {
        if (h->sequence != next.load()) bad.fetch_add(1);
        next.store(h->sequence + 1);
        if (h->op != 1 + h->sequence % 44 || h->size != ((h->length + 31) & ~15u)) bad.fetch_add(1);
        for (uint32_t i = 0; i < h->length; ++i)
            if (p[i] != static_cast<uint8_t>(h->sequence + i)) {
                bad.fetch_add(1);
                break;
            }
    };
    start(kMiB, 3);
    std::mt19937 rng(1234);
    std::uniform_int_distribution<uint32_t> length(0, 40000);
    for (uint32_t seq = 0; seq < 4000; ++seq) {
        ASSERT_TRUE(put(static_cast<uint16_t>(1 + seq % 44), length(rng), static_cast<uint8_t>(seq)));
        if (seq % 97 == 96) rt_frame_end();
    }
    rt_drain();
    EXPECT_EQ(next.load(), 4000u);
    EXPECT_EQ(bad.load(), 0);
    RenderThreadStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.frames_consumed, st.frames_produced);
    EXPECT_LE(st.ring_high_water, kMiB);
}

TEST_F(RenderRing, OneFrameInFlightBlocksTheSecondFrameEnd) {
    std::atomic<int> gate_entered{0};
    std::atomic<int> gate_open{0};
    std::atomic<int> ahead_in_second{-1};
    exec_ = [&](const RenderCommandHeader* h, const uint8_t*) {
        if (h->sequence == 0) {
            gate_entered.store(1);
            while (gate_open.load() == 0) std::this_thread::yield();
        } else {
            ahead_in_second.store(rt_frames_ahead());
        }
    };
    start(kMiB, 0);  // below 2 gives 1
    std::atomic<int> producer_done{0};
    std::thread producer([&] {
        put(1, 4, 0);
        rt_frame_end();
        put(1, 4, 0);
        rt_frame_end();
        producer_done.store(1);
    });
    ASSERT_TRUE(wait_until([&] { return gate_entered.load() != 0; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(producer_done.load(), 0) << "the second frame end must wait for the first frame";
    gate_open.store(1);
    producer.join();
    rt_drain();
    EXPECT_EQ(ahead_in_second.load(), 0);
    RenderThreadStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.max_frames, 1);
    EXPECT_EQ(st.backpressure_waits, 1u);
    EXPECT_EQ(rt_backpressure_events(), 1u);
}

TEST_F(RenderRing, FrameEndsWhileHeldCountAsConsumedAndNeverWait) {
    start(kMiB, 1);
    rt_acquire("held");
    for (int i = 0; i < 10; ++i) rt_frame_end();
    RenderThreadStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.frames_produced, 10u);
    EXPECT_EQ(st.frames_consumed, 10u);
    EXPECT_EQ(st.backpressure_waits, 0u);
    EXPECT_EQ(st.held, 1);
}

TEST_F(RenderRing, AcquireDrainsAndMovesTheContext) {
    std::atomic<int> executed{0};
    exec_ = [&](const RenderCommandHeader*, const uint8_t*) { executed.fetch_add(1); };
    start();
    EXPECT_NE(ctx_.owner.load(), std::this_thread::get_id());
    for (int i = 0; i < 5; ++i) put(1, 8, 0);
    rt_acquire("first");
    EXPECT_EQ(executed.load(), 5) << "acquire runs every earlier record first";
    EXPECT_EQ(ctx_.owner.load(), std::this_thread::get_id());
    EXPECT_EQ(rt_held(), 1);
    const int calls = ctx_.calls.load();
    rt_acquire("again");  // already held: nothing
    EXPECT_EQ(ctx_.calls.load(), calls);
    rt_release();
    rt_release();  // not held: nothing
    EXPECT_EQ(rt_held(), 0);
    put(1, 8, 0);
    rt_drain();
    EXPECT_EQ(executed.load(), 6);
    RenderThreadStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.acquires, 1u);
    EXPECT_EQ(st.releases, 1u);
}

TEST_F(RenderRing, StopWhileHeldKeepsTheContextWithoutCallingCtx) {
    start();
    put(1, 8, 0);
    rt_acquire("hold");
    const int calls = ctx_.calls.load();
    rt_stop();
    EXPECT_EQ(ctx_.calls.load(), calls);
    EXPECT_EQ(rt_running(), 0);
    EXPECT_EQ(rt_held(), 0);
    EXPECT_EQ(g_executed.load(), 1u);
}

TEST_F(RenderRing, StopWhileRunningDrainsFirst) {
    start();
    for (int i = 0; i < 40; ++i) put(1, 100, 0);  // some left unpublished below the threshold
    rt_stop();
    EXPECT_EQ(g_executed.load(), 40u);
    EXPECT_EQ(ctx_.owner.load(), std::this_thread::get_id());
}

TEST_F(RenderRing, AcquireLogIsNewestFirst) {
    start();
    static const char* const kReasons[] = {"a", "b", "c", "d", "e", "f", "g"};
    const struct {
        int acquires;
        int max;
        int want;
    } cases[] = {{3, 16, 3}, {100, 16, 16}, {100, 200, 64}, {5, 0, 0}};
    for (const auto& c : cases) {
        rt_stop();
        start();
        for (int i = 0; i < c.acquires; ++i) {
            rt_acquire(i == c.acquires - 1 ? nullptr : kReasons[i % 7]);
            rt_frame_end();
            rt_release();
        }
        RenderAcquireEvent events[64];
        ASSERT_EQ(rt_acquire_events(events, c.max), c.want) << c.acquires << "/" << c.max;
        for (int i = 0; i < c.want; ++i) {
            const int n = c.acquires - 1 - i;  // the acquire this entry logs
            EXPECT_STREQ(events[i].reason, i == 0 ? "?" : kReasons[n % 7]);
            EXPECT_EQ(events[i].frame, static_cast<uint64_t>(n)) << "frames produced when it completed";
        }
    }
}

TEST_F(RenderRing, ManyAcquiresAndReleasesNeverShareTheContext) {
    std::atomic<int> bad{0};
    exec_ = [&](const RenderCommandHeader*, const uint8_t*) {
        if (ctx_.holders.load() != 1) bad.fetch_add(1);
    };
    start(kMiB, 2);
    std::mt19937 rng(99);
    for (int i = 0; i < 3000; ++i) {
        const uint32_t pick = rng() % 16;
        if (pick == 0) {
            rt_acquire("stress");
            EXPECT_EQ(ctx_.owner.load(), std::this_thread::get_id());
        } else if (pick == 1) {
            rt_release();
        } else if (pick == 2) {
            rt_frame_end();
        } else if (!rt_held()) {
            put(1, rng() % 2000, 0);
        }
    }
    rt_release();
    rt_drain();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(RenderRing, TickRunsOnlyWhenADeadlineIsSet) {
    exec_ = [&](const RenderCommandHeader* h, const uint8_t*) {
        if (h->op == 9) rt_tick_at(rt_now_ns());
    };
    start();
    rt_tick_at(rt_now_ns());  // not the render thread: ignored
    put(1, 0, 0);
    rt_drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_ticks.load(), 0);
    put(9, 0, 0);
    rt_drain();
    ASSERT_TRUE(wait_until([] { return g_ticks.load() == 1; }, 10000));
    put(1, 0, 0);
    rt_drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_ticks.load(), 1) << "a tick that returned 0 is not called again";
}

// The second record is committed while the first runs, so the render thread finds it without a
// wake-up or a frame end only when it was published at once.
TEST_F(RenderRing, PublishThresholdFromTheEnvironment) {
    const struct {
        const char* value;
        bool every_record;
    } cases[] = {{"1", true}, {"0", false}, {"5000", false}, {"x1", false}, {"", false}};
    for (const auto& c : cases) {
        setenv("PSX_RENDER_THREAD_PUBLISH", c.value, 1);
        std::atomic<int> gate_entered{0};
        std::atomic<int> gate_open{0};
        exec_ = [&](const RenderCommandHeader* h, const uint8_t*) {
            if (h->sequence != 0) return;
            gate_entered.store(1);
            while (gate_open.load() == 0) std::this_thread::yield();
        };
        g_executed.store(0);
        start();
        put(1, 0, 0);
        rt_frame_end();  // publishes and wakes: the first record runs and holds
        ASSERT_TRUE(wait_until([&] { return gate_entered.load() != 0; }, 10000));
        put(1, 0, 0);
        gate_open.store(1);
        if (c.every_record) {
            EXPECT_TRUE(wait_until([] { return g_executed.load() == 2; }, 10000)) << c.value;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(g_executed.load(), 1u) << c.value;
        }
        rt_stop();
        EXPECT_EQ(g_executed.load(), 2u) << "the stop drains";
    }
}

}  // namespace

}  // namespace render_ring_test
