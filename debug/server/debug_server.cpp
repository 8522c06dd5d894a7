// Debug server core: the listening socket, the "psx-dbg-io" thread and the hand-off of one
// request line per connection to the emulation thread's service point.
#include "debug/server/debug_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "debug/server/command_table.h"
#include "debug/commands/traces/fn_filter.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/host/pad_overrides.h"
#include "debug/commands/traces/phase_sampler.h"
#include "debug/commands/machine/probes.h"
#include "debug/commands/machine/ram_read_watch.h"
#include "debug/server/reply_buffer.h"
#include "debug/commands/traces/trace_ranges.h"
#include "debug/commands/traces/trace_rings.h"
#include "debug/commands/machine/watchpoints.h"
#include "gpu/pgxp/pgxp_words.h"
#include "runtime/clock/cycle_profile.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/fntrace.h"

namespace {

constexpr int kDefaultPort = 4370;
constexpr size_t kRequestSize = 8192;  // a line of at most 8,191 characters and its NUL
constexpr int kReplyWaits = 30;        // waits of 1 s for the emulation thread
constexpr size_t kSendPiece = size_t(1) << 20;
constexpr uint64_t kSendLimitMs = 15000;
constexpr uint64_t kLineLimitMs = 5000;  // from accept to the end of the request line

const char kPong[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
const char kBusy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";
const char kTooLong[] = "{\"id\":0,\"ok\":false,\"error\":\"request line too long (limit 8191 characters)\"}\n";
const char kTooSlow[] = "{\"id\":0,\"ok\":false,\"error\":\"request line not complete within the time limit\"}\n";

enum SlotState { kIdle = 0, kPending = 1, kDone = 2 };

int s_listen = -1;
int s_port = kDefaultPort;
int s_last_error = 0;
std::atomic<int> s_running{0};
pthread_t s_io_thread;
bool s_have_io_thread = false;
bool s_have_sync = false;
pthread_mutex_t s_mutex;
pthread_cond_t s_request_cond;
pthread_cond_t s_reply_cond;
char s_io_req[kRequestSize];
int s_slot_state = kIdle;
// Numbers each placed request, so a reply finished after its client gave up is never marked
// done for the next request in the slot.
uint64_t s_request_seq = 0;
bool s_busy = false;
std::atomic<uint64_t> s_tcp_send_stall_ms{0};
std::atomic<uint64_t> s_line_limit_ms{kLineLimitMs};
CPUState* s_cpu = nullptr;

uint64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void sleep_ms(int ms) {
    timespec ts{0, long(ms) * 1000000L};
    nanosleep(&ts, nullptr);
}

bool set_blocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(fd, F_SETFL, wanted) == 0;
}

// Waits up to `ms` for fd to become readable: 1 readable, 0 time-out, -1 error.
int wait_readable(int fd, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int n = select(fd + 1, &set, nullptr, nullptr, &tv);
    if (n < 0) return errno == EINTR ? 0 : -1;
    return n > 0 ? 1 : 0;
}

// Sends the whole text in pieces of 1 MiB, giving up after 15 s or at the first failed send.
void send_all_blocking(int fd, const char* data, size_t size) {
    const uint64_t start = monotonic_ms();
    const int flags = fcntl(fd, F_GETFL, 0);
    set_blocking(fd, true);
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    size_t sent = 0;
    while (sent < size) {
        if (monotonic_ms() - start > kSendLimitMs) break;
        const size_t piece = size - sent < kSendPiece ? size - sent : kSendPiece;
        const ssize_t n = send(fd, data + sent, piece, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    if (flags >= 0) fcntl(fd, F_SETFL, flags);
    s_tcp_send_stall_ms += monotonic_ms() - start;
}

// The owner of the peer's end of a loopback TCP connection, asked of the kernel's socket
// diagnostics by the exact address pair. -1 when it cannot be told.
long loopback_peer_uid(int fd) {
    sockaddr_in ours{};
    sockaddr_in theirs{};
    socklen_t length = sizeof ours;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &length) != 0) return -1;
    length = sizeof theirs;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &length) != 0) return -1;
    const int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return -1;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket: its source is our destination and the other way round.
    message.request.id.idiag_sport = theirs.sin_port;
    message.request.id.idiag_dport = ours.sin_port;
    message.request.id.idiag_src[0] = theirs.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = ours.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    long uid = -1;
    if (sendto(diag, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        ssize_t(sizeof message)) {
        alignas(nlmsghdr) char reply[4096];
        timeval timeout{1, 0};
        setsockopt(diag, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const ssize_t n = recv(diag, reply, sizeof reply, 0);
        const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(reply);
        if (n > 0 && NLMSG_OK(header, size_t(n)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            uid = long(static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid);
        }
    }
    close(diag);
    return uid;
}

// Only a process of the same user may talk to the port; others are closed unread. SO_PEERCRED
// answers for local sockets only, so a TCP peer is looked up through the socket diagnostics.
bool peer_is_same_user(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    long uid = -1;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred &&
        cred.uid != uid_t(-1)) {
        uid = long(cred.uid);
    } else {
        uid = loopback_peer_uid(fd);
    }
    if (uid == long(geteuid())) return true;
    std::printf("psxzorv: debug server refused a connection from uid %ld (not this user)\n", uid);
    std::fflush(stdout);
    return false;
}

enum class LineRead { kLine, kTooLong, kTooSlow, kNone };

// Waits like wait_readable, at most until `deadline` (monotonic ms); -2 once it has passed.
int wait_readable_until(int fd, uint64_t deadline) {
    const uint64_t now = monotonic_ms();
    if (now >= deadline) return -2;
    return wait_readable(fd, int(deadline - now < 200 ? deadline - now : 200));
}

// Reads and drops bytes up to and including the next newline (or until the peer stops sending or
// the deadline passes), so that closing the connection resets no unread request bytes.
void skip_rest_of_line(int fd, uint64_t deadline) {
    char scratch[4096];
    for (;;) {
        if (!s_running.load()) return;
        const int ready = wait_readable_until(fd, deadline);
        if (ready < 0) return;
        if (ready == 0) continue;
        const ssize_t n = recv(fd, scratch, sizeof scratch, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0 || std::memchr(scratch, '\n', size_t(n)) != nullptr) return;
    }
}

// Receives one byte into *byte when one arrives within 200 ms: false on silence, a close or an error.
bool receive_next_byte(int fd, char* byte) {
    for (;;) {
        if (wait_readable(fd, 200) != 1) return false;
        const ssize_t n = recv(fd, byte, 1, 0);
        if (n == 1) return true;
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    }
}

// Reads one request line into `line` (NUL-terminated, newline and a carriage return before it
// removed). When 8,191 bytes arrive without a newline, what follows decides: a newline or CR LF
// ends the line there and is read, so the close resets no unread bytes before the reply arrives;
// any other byte makes it too long (the rest of it is read and dropped); silence or a close
// serves it.
// A line not complete within the time limit is kTooSlow, so a silent client cannot hold the server.
LineRead read_line(int fd, char* line) {
    const uint64_t deadline = monotonic_ms() + s_line_limit_ms.load();
    size_t length = 0;
    line[0] = '\0';
    for (;;) {
        if (!s_running.load()) return LineRead::kNone;
        const int ready = wait_readable_until(fd, deadline);
        if (ready == -2) return LineRead::kTooSlow;
        if (ready < 0) return LineRead::kNone;
        if (ready == 0) continue;
        const ssize_t n = recv(fd, line + length, kRequestSize - 1 - length, 0);
        if (n == 0) return LineRead::kNone;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return LineRead::kNone;
        }
        length += size_t(n);
        line[length] = '\0';
        if (char* newline = static_cast<char*>(std::memchr(line, '\n', length))) {
            *newline = '\0';
            if (newline > line && newline[-1] == '\r') newline[-1] = '\0';
            return LineRead::kLine;
        }
        if (length == kRequestSize - 1) break;
    }
    char next = 0;
    if (receive_next_byte(fd, &next)) {
        char after = '\n';
        const bool ends_here = next == '\n' || (next == '\r' && (!receive_next_byte(fd, &after) || after == '\n'));
        if (!ends_here) {
            skip_rest_of_line(fd, deadline);
            return LineRead::kTooLong;
        }
    }
    if (line[length - 1] == '\r') line[length - 1] = '\0';
    return LineRead::kLine;
}

// Places the line in the slot, waits for the emulation thread and sends its reply. The lock is
// never held across a send, so the emulation thread's poll never waits for a client.
void serve_on_emulation_thread(int fd, const char* line) {
    pthread_mutex_lock(&s_mutex);
    std::snprintf(s_io_req, sizeof s_io_req, "%s", line);
    const uint64_t seq = ++s_request_seq;
    s_slot_state = kPending;
    pthread_cond_signal(&s_request_cond);
    int timed_out = 0;
    while (!(s_slot_state == kDone && s_request_seq == seq) && s_running.load() && timed_out < kReplyWaits) {
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 1;
        if (pthread_cond_timedwait(&s_reply_cond, &s_mutex, &until) == ETIMEDOUT) ++timed_out;
    }
    const bool done = s_slot_state == kDone && s_request_seq == seq;
    pthread_mutex_unlock(&s_mutex);
    if (!done) {
        send_all_blocking(fd, kBusy, sizeof kBusy - 1);
        return;
    }
    // The reply buffer stays as it is while it goes out: the slot stays done, and the emulation
    // thread starts a handler only for a pending request, which only this thread places.
    if (debug_reply_length() > 0) send_all_blocking(fd, debug_reply_text(), debug_reply_length());
    pthread_mutex_lock(&s_mutex);
    s_slot_state = kIdle;
    pthread_mutex_unlock(&s_mutex);
}

void* io_thread_main(void*) {
    static char line[kRequestSize];
    while (s_running.load()) {
        if (s_listen >= FD_SETSIZE) {
            sleep_ms(5);
            continue;
        }
        const int ready = wait_readable(s_listen, 200);
        if (ready == 0) continue;
        const int fd = ready > 0 ? accept4(s_listen, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (fd < 0) {
            if (ready < 0 || (errno != EAGAIN && errno != EINTR)) sleep_ms(5);
            continue;
        }
        if (!peer_is_same_user(fd) || !set_blocking(fd, true) || fd >= FD_SETSIZE) {
            close(fd);
            continue;
        }
        switch (read_line(fd, line)) {
            case LineRead::kNone: break;
            case LineRead::kTooLong: send_all_blocking(fd, kTooLong, sizeof kTooLong - 1); break;
            case LineRead::kTooSlow: send_all_blocking(fd, kTooSlow, sizeof kTooSlow - 1); break;
            case LineRead::kLine:
                if (std::strstr(line, "\"ping\"") != nullptr) {
                    send_all_blocking(fd, kPong, sizeof kPong - 1);
                } else {
                    serve_on_emulation_thread(fd, line);
                }
                break;
        }
        close(fd);
    }
    return nullptr;
}

void stop_server() {
    s_running.store(0);
    if (s_have_io_thread) {
        pthread_mutex_lock(&s_mutex);
        pthread_cond_broadcast(&s_reply_cond);
        pthread_mutex_unlock(&s_mutex);
        pthread_join(s_io_thread, nullptr);
        s_have_io_thread = false;
    }
    if (s_listen >= 0) close(s_listen);
    s_listen = -1;
    if (s_have_sync) {
        pthread_mutex_destroy(&s_mutex);
        pthread_cond_destroy(&s_request_cond);
        pthread_cond_destroy(&s_reply_cond);
        s_have_sync = false;
    }
    debug_reply_release();
    s_slot_state = kIdle;
}

bool start_io_thread() {
    if (pthread_mutex_init(&s_mutex, nullptr) != 0) return false;
    if (pthread_cond_init(&s_request_cond, nullptr) != 0) {
        pthread_mutex_destroy(&s_mutex);
        return false;
    }
    if (pthread_cond_init(&s_reply_cond, nullptr) != 0) {
        pthread_cond_destroy(&s_request_cond);
        pthread_mutex_destroy(&s_mutex);
        return false;
    }
    s_have_sync = true;
    if (!debug_reply_begin()) return false;
    debug_reply_end(0);
    s_running.store(1);
    if (pthread_create(&s_io_thread, nullptr, io_thread_main, nullptr) != 0) {
        s_running.store(0);
        return false;
    }
    pthread_setname_np(s_io_thread, "psx-dbg-io");
    s_have_io_thread = true;
    return true;
}

}  // namespace

extern "C" void debug_server_init(int port) {
    if (s_listen >= 0) return;
    if (port > 0) s_port = port;
    debug_pad_overrides_apply_env();
    debug_read_recording_apply_env();
    debug_probes_apply_env();

    s_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s_listen < 0) {
        s_last_error = errno;
        std::printf("psxzorv: debug server socket() FAILED\n");
        std::fflush(stdout);
        stop_server();
        return;
    }
    const int one = 1;
    setsockopt(s_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(s_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        s_last_error = errno;
        std::printf("psxzorv: debug server bind(%d) FAILED\n", s_port);
        std::fflush(stdout);
        close(s_listen);
        s_listen = -1;
        stop_server();
        return;
    }
    if (listen(s_listen, 16) != 0 || !set_blocking(s_listen, false)) {
        s_last_error = errno;
        close(s_listen);
        s_listen = -1;
        return;
    }
    std::printf("psxzorv: debug server LISTENING on 127.0.0.1:%d\n", s_port);
    std::fflush(stdout);
    phase_sampler_start();
    if (!start_io_thread()) {
        stop_server();
        return;
    }
    debug_frame_records_allocate();
    debug_trace_rings_allocate();
    fntrace_arm_from_env("PSX_FNTRACE_ARM");
    debug_fn_filter_apply_env();
    pgxp_set_trace_sources(&g_debug_last_store_pc, psx_host_frame_counter_address());
    debug_trace_ranges_preset();
    debug_watchpoints_clear();
}

extern "C" void debug_server_shutdown(void) { stop_server(); }

extern "C" void debug_server_poll(int) {
    if (!s_have_sync || s_busy) return;
    static char request[kRequestSize];
    pthread_mutex_lock(&s_mutex);
    if (s_slot_state != kPending) {
        pthread_mutex_unlock(&s_mutex);
        return;
    }
    std::memcpy(request, s_io_req, kRequestSize);
    const uint64_t seq = s_request_seq;
    pthread_mutex_unlock(&s_mutex);

    s_busy = true;
    if (debug_reply_begin()) {
        if (request[0] != '\0') {
            debug_command_dispatch(request);
        } else {
            debug_reply_end(0);
        }
    }
    s_busy = false;

    pthread_mutex_lock(&s_mutex);
    if (s_slot_state == kPending && s_request_seq == seq) {
        s_slot_state = kDone;
        pthread_cond_broadcast(&s_reply_cond);
    }
    pthread_mutex_unlock(&s_mutex);
}

extern "C" void debug_server_serve_post_mortem(const char* message) {
    if (s_listen < 0) return;
    std::printf("FATAL: %s \xE2\x80\x94 emulation halted; TCP debug server stays live on port %d for post-mortem ring queries.\n",
                message, s_port);
    std::fflush(stdout);
    for (;;) {
        debug_server_poll(0);
        sleep_ms(1);
    }
}

extern "C" void debug_server_get_status(int* running, int* port, int* last_error) {
    if (running) *running = s_listen >= 0 ? 1 : 0;
    if (port) *port = s_port;
    if (last_error) *last_error = s_last_error;
}

extern "C" int debug_server_is_connected(void) { return 0; }

// The cycle profile's records carry the frame and the guest's return address at each sample.
static void cycle_profile_context(GuestCycleProfileRecord* record) {
    record->frame = uint32_t(psx_host_frame_count());
    record->guest_ra = debug_guest_ra();
}

extern "C" void debug_server_set_cpu(CPUState* cpu) {
    s_cpu = cpu;
    guest_cycle_profile_set_context_hook(cycle_profile_context);
    guest_cycle_profile_install();
}
extern "C" CPUState* debug_server_cpu(void) { return s_cpu; }
extern "C" uint32_t debug_guest_ra(void) { return s_cpu != nullptr ? s_cpu->r[31] : 0; }
extern "C" uint32_t debug_guest_sp(void) { return s_cpu != nullptr ? s_cpu->r[29] : 0; }
extern "C" uint64_t debug_server_get_tcp_stall_ms(void) { return s_tcp_send_stall_ms.load(); }
extern "C" uint64_t debug_server_get_tcp_drops(void) { return 0; }

extern "C" void debug_server_set_line_limit_for_tests(uint64_t ms) { s_line_limit_ms.store(ms == 0 ? kLineLimitMs : ms); }
