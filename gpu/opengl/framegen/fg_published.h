// A record the render thread publishes whole for readers on other threads: a sequence counter (odd
// while an update is in progress) over atomic words, so that a reader never sees a torn copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
class FgPublished {
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr size_t kWords = (sizeof(T) + 7) / 8;

public:
    // One writer at a time (the render thread).
    void publish(const T& value) {
        uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof value);
        const uint32_t s = seq_.load(std::memory_order_relaxed);
        seq_.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_relaxed);
        seq_.store(s + 2, std::memory_order_release);
    }
    // The last published value (all zero before the first), from any thread.
    T read() const {
        uint64_t words[kWords];
        for (;;) {
            const uint32_t s = seq_.load(std::memory_order_acquire);
            if (s & 1) continue;
            for (size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (seq_.load(std::memory_order_relaxed) == s) break;
        }
        T value;
        std::memcpy(&value, words, sizeof value);
        return value;
    }

private:
    std::atomic<uint32_t> seq_{0};
    std::atomic<uint64_t> words_[kWords] = {};
};
