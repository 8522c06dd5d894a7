// The outgoing snapshot queue and its writer thread. A node belongs to the queue from enqueue until
// the writer pops it; the counters are read and written under the queue lock.
#include "runtime/overlay/capture/capture_queue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Never destroyed: a process may exit while the writer waits on them, and neither the thread's nor
// the condition's destructor may run under it.
std::mutex& s_lock = *new std::mutex();
std::condition_variable& s_wake = *new std::condition_variable();
std::thread& s_writer = *new std::thread();
bool s_running = false;
bool s_stop = false;
CaptureSnapshot* s_head = nullptr;
CaptureSnapshot* s_tail = nullptr;
CaptureQueueCounters s_counts = {};
bool s_drop_printed = false;
bool s_give_up_printed = false;
// The writer's sleep between failed attempts, in milliseconds per attempt.
constexpr uint32_t kRetryMs = 100;

void push_tail(CaptureSnapshot* node) {
    node->next = nullptr;
    if (s_tail != nullptr) s_tail->next = node;
    else s_head = node;
    s_tail = node;
}

void finished() {
    if (s_counts.held_now > 0) --s_counts.held_now;
}

void writer_main() {
    pthread_setname_np(pthread_self(), "overlay-preserve");
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);  // low priority: never in the game's way
    uint32_t consecutive = 0;
    std::unique_lock<std::mutex> lock(s_lock);
    for (;;) {
        s_wake.wait(lock, [] { return s_head != nullptr || s_stop; });
        if (s_head == nullptr) return;
        CaptureSnapshot* node = s_head;
        s_head = node->next;
        if (s_head == nullptr) s_tail = nullptr;
        lock.unlock();
        const bool written = capture_snapshot_write(node, "preserve-outgoing") != 0;
        lock.lock();
        if (written) {
            capture_snapshot_free(node);
            finished();
            consecutive = 0;
            continue;
        }
        ++node->attempts;
        ++consecutive;
        ++s_counts.writer_failed_attempts;
        if (s_stop && (node->attempts > 4 || consecutive > 4)) {
            ++s_counts.given_up_at_quit;
            if (!s_give_up_printed) {
                s_give_up_printed = true;
                std::fprintf(stderr,
                             "psxzorv: ERROR: outgoing overlay snapshot could not be retained after shutdown retries (further "
                             "ones are counted, not printed)\n");
            }
            capture_snapshot_free(node);
            finished();
            continue;
        }
        push_tail(node);
        const uint32_t pause = node->attempts < 4 ? kRetryMs * node->attempts : kRetryMs * 10;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        lock.lock();
    }
}

}  // namespace

bool capture_queue_start(void) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_running) return true;
    s_stop = false;
    try {
        s_writer = std::thread(writer_main);
    } catch (const std::system_error&) {
        return false;
    }
    s_running = true;
    return true;
}

bool capture_queue_enqueue(CaptureSnapshot* snapshot) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_running || s_stop) return false;
    snapshot->attempts = 0;
    push_tail(snapshot);
    ++s_counts.queued;
    ++s_counts.held_now;
    if (s_counts.held_now > s_counts.most_at_once) s_counts.most_at_once = s_counts.held_now;
    s_wake.notify_one();
    return true;
}

CaptureQueueCounters capture_queue_counters(void) {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_counts;
}

void capture_queue_note_at_cap(bool committed) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (committed) ++s_counts.committed_at_cap;
    else ++s_counts.commit_at_cap_failed;
}

void capture_queue_note_drop(void) {
    std::lock_guard<std::mutex> lock(s_lock);
    ++s_counts.dropped;
    if (!s_drop_printed) {
        s_drop_printed = true;
        std::fprintf(stderr, "psxzorv: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch (further "
                             "losses are counted, not printed)\n");
    }
}

void capture_queue_stop(void) {
    bool join = false;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        if (s_running) {
            s_stop = true;
            s_wake.notify_one();
            join = true;
        }
    }
    if (join) {
        s_writer.join();
        std::lock_guard<std::mutex> lock(s_lock);
        s_running = false;
    }
    const CaptureQueueCounters c = capture_queue_counters();
    if (c.queued != 0 || c.committed_at_cap != 0 || c.dropped != 0) {
        std::printf("psxzorv: overlay capture: %u outgoing snapshots queued (most at once %u, cap %u), %u committed on the "
                    "emulation thread at the cap, %u dropped and %u given up at quit because the store could not be written\n",
                    unsigned(c.queued), unsigned(c.most_at_once), unsigned(CAPTURE_QUEUE_CAP), unsigned(c.committed_at_cap),
                    unsigned(c.dropped), unsigned(c.given_up_at_quit));
    }
}

void capture_queue_reset(void) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_counts = {};
    s_drop_printed = false;
    s_give_up_printed = false;
}

extern "C" int overlay_capture_queue_report_json(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return -1;
    const CaptureQueueCounters c = capture_queue_counters();
    const int n = std::snprintf(buffer, size_t(size),
                                "{\"cap\": %u, \"queued\": %u, \"held_now\": %u, \"most_at_once\": %u, \"committed_at_cap\": %u, "
                                "\"commit_at_cap_failed\": %u, \"writer_failed_attempts\": %u, \"dropped\": %u, "
                                "\"given_up_at_quit\": %u}",
                                unsigned(CAPTURE_QUEUE_CAP), unsigned(c.queued), unsigned(c.held_now), unsigned(c.most_at_once),
                                unsigned(c.committed_at_cap), unsigned(c.commit_at_cap_failed),
                                unsigned(c.writer_failed_attempts), unsigned(c.dropped), unsigned(c.given_up_at_quit));
    if (n < 0 || n >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return n;
}
