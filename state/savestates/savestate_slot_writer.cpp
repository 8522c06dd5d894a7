// The slot writer thread: a queue of raw captures, one write at a time, results kept in order.
#include "state/savestates/savestate_slot_writer.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Job {
    int slot = 0;
    uint32_t pc = 0;
    uint8_t* raw = nullptr;
    size_t raw_size = 0;
    size_t raw_capacity = 0;
    std::string thumb;
    char path[SAVESTATE_PATH_BYTES] = "";
    char thumb_path[SAVESTATE_PATH_BYTES] = "";
};

std::mutex s_lock;
std::condition_variable s_wake;
std::condition_variable s_idle;
std::deque<Job> s_queue;
std::deque<SavestateSlotWriteDone> s_done;
bool s_busy = false;
bool s_quit = false;
std::thread* s_thread = nullptr;
uint8_t* s_spare = nullptr;
size_t s_spare_capacity = 0;
std::atomic<int> s_outstanding{0};

void keep_spare(uint8_t* raw, size_t capacity) {
    if (s_spare == nullptr) {
        s_spare = raw;
        s_spare_capacity = capacity;
    } else {
        std::free(raw);
    }
}

void run() {
    std::unique_lock<std::mutex> hold(s_lock);
    for (;;) {
        s_wake.wait(hold, [] { return s_quit || !s_queue.empty(); });
        if (s_queue.empty()) return;
        Job job = std::move(s_queue.front());
        s_queue.pop_front();
        s_busy = true;
        hold.unlock();
        SavestateSlotWriteDone done = {};
        done.slot = job.slot;
        done.pc = job.pc;
        std::snprintf(done.path, sizeof done.path, "%s", job.path);
        errno = 0;
        done.ok = savestate_write_slot_files_raw(job.slot, job.thumb, job.thumb_path, job.raw, job.raw_size, job.path);
        done.error = done.ok ? 0 : errno;
        hold.lock();
        keep_spare(job.raw, job.raw_capacity);
        s_done.push_back(done);
        s_busy = false;
        if (s_queue.empty()) s_idle.notify_all();
    }
}

}  // namespace

void savestate_slot_write_take_buffer(uint8_t** buffer, size_t* capacity) {
    std::lock_guard<std::mutex> hold(s_lock);
    *buffer = s_spare;
    *capacity = s_spare_capacity;
    s_spare = nullptr;
    s_spare_capacity = 0;
}

void savestate_slot_write_queue(int slot, uint32_t pc, uint8_t* raw, size_t raw_size, size_t raw_capacity,
                                const char* path, const char* thumb_path) {
    Job job;
    job.slot = slot;
    job.pc = pc;
    job.raw = raw;
    job.raw_size = raw_size;
    job.raw_capacity = raw_capacity;
    job.thumb = savestate_thumb_file_bytes();
    std::snprintf(job.path, sizeof job.path, "%s", path);
    std::snprintf(job.thumb_path, sizeof job.thumb_path, "%s", thumb_path);
    std::lock_guard<std::mutex> hold(s_lock);
    for (Job& waiting : s_queue) {
        if (std::strcmp(waiting.path, job.path) != 0) continue;
        keep_spare(waiting.raw, waiting.raw_capacity);
        waiting = std::move(job);
        return;
    }
    s_queue.push_back(std::move(job));
    s_outstanding.fetch_add(1, std::memory_order_relaxed);
    if (s_thread == nullptr) {
        s_quit = false;
        s_thread = new std::thread(run);
        static const bool registered = std::atexit(savestate_slot_writer_stop) == 0;
        (void)registered;
    }
    s_wake.notify_one();
}

int savestate_slot_writes_outstanding(void) { return s_outstanding.load(std::memory_order_relaxed) > 0 ? 1 : 0; }

int savestate_slot_write_take_done(SavestateSlotWriteDone* done) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_done.empty()) return 0;
    *done = s_done.front();
    s_done.pop_front();
    s_outstanding.fetch_sub(1, std::memory_order_relaxed);
    return 1;
}

void savestate_slot_writes_wait(void) {
    std::unique_lock<std::mutex> hold(s_lock);
    s_idle.wait(hold, [] { return s_queue.empty() && !s_busy; });
}

void savestate_slot_writer_stop(void) {
    std::thread* thread = nullptr;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        s_quit = true;
        thread = s_thread;
        s_thread = nullptr;
    }
    s_wake.notify_all();
    if (thread != nullptr) {
        thread->join();
        delete thread;
    }
    std::lock_guard<std::mutex> hold(s_lock);
    std::free(s_spare);
    s_spare = nullptr;
    s_spare_capacity = 0;
}
