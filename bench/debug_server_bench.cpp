// Debug port throughput over loopback (one request per connection, as the protocol has it) and
// the per-frame cost of the server when it is on, with no request waiting (under the software, the
// OpenGL and the Vulkan renderer) and with clients that never read their replies.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "debug/server/debug_server.h"
#include "debug/commands/traces/frame_records.h"
#include "bench/gpu/gl_bench_context.h"
#include "bench/gpu/vk_bench_context.h"
#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/vulkan/vk_services.h"
#include "timed_pass.h"

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

size_t exchange(int port, const std::string& line) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    size_t received = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char buffer[65536];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) received += size_t(n);
    }
    close(fd);
    return received;
}

// A running server and a stand-in emulation thread that serves it as the frame loop would.
struct RunningServer {
    int port = free_port();
    std::atomic<bool> stop{false};
    std::thread emulation;
    CPUState cpu{};
    RunningServer() {
        debug_server_set_cpu(&cpu);
        debug_server_init(port);
        emulation = std::thread([this] {
            while (!stop.load()) {
                debug_server_poll(0);
                std::this_thread::yield();
            }
        });
    }
    ~RunningServer() {
        stop.store(true);
        emulation.join();
        debug_server_shutdown();
        debug_server_set_cpu(nullptr);
    }
};

void BM_DebugPortPing(benchmark::State& state) {
    RunningServer server;
    for (auto _ : state) benchmark::DoNotOptimize(exchange(server.port, "{\"cmd\":\"ping\"}\n"));
    state.counters["requests_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DebugPortPing)->UseRealTime();

void BM_DebugPortReadRam4KiB(benchmark::State& state) {
    RunningServer server;
    for (auto _ : state) {
        benchmark::DoNotOptimize(exchange(server.port, "{\"cmd\":\"read_ram\",\"addr\":\"0x80010000\",\"len\":4096}\n"));
    }
    state.counters["requests_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DebugPortReadRam4KiB)->UseRealTime();

// What the frame loop pays each vertical blank with the server on and idle: the frame record
// (the display ring capturing a shown 320 x 240 picture) and one service point that finds no
// request. The rings are filled once first: a run pays their first touch of memory once, in its
// first 64 frames.
void idle_frames(benchmark::State& state) {
    gpu_reset_state(1);
    gpu_write_gp1(0x08000001);
    gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260u);
    gpu_write_gp1(0x07000000 | 256u << 10 | 16u);
    gpu_write_gp1(0x03000000);
    gpu_write_gp0(0x02000000 | 0x4080C0);  // a picture to show: a fill of the displayed area
    gpu_write_gp0(0);
    gpu_write_gp0(240u << 16 | 320u);
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    debug_server_init(free_port());
    for (int frame = 0; frame < 2 * 64; ++frame) debug_server_record_frame(0);
    for (auto _ : state) {
        timed_pass([] {
            debug_server_record_frame(0);
            debug_server_poll(0);
        });
    }
    debug_server_shutdown();
    debug_server_set_cpu(nullptr);
}

void BM_DebugServerIdleFrame(benchmark::State& state) { idle_frames(state); }
BENCHMARK(BM_DebugServerIdleFrame);

// The same frame under the OpenGL renderer at scale 1 (Mesa's llvmpipe under Xvfb here), whose
// display ring reads the shown VRAM back from the GPU.
void BM_GlDebugServerIdleFrame(benchmark::State& state) {
    if (!gl_bench_at(1)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
    idle_frames(state);
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    gpu_reset_state(1);
}
BENCHMARK(BM_GlDebugServerIdleFrame);

// The same frame under the Vulkan renderer at scale 1 (Mesa's lavapipe under Xvfb here), whose
// display ring reads the CPU copy of VRAM.
void BM_VkDebugServerIdleFrame(benchmark::State& state) {
    if (!vk_bench_at(1)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    gr_install_table(vk_backend_get(), GR_BACKEND_VULKAN);
    idle_frames(state);
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    gpu_reset_state(1);
}
BENCHMARK(BM_VkDebugServerIdleFrame);

// The same frame with four clients that asked for a 4 MiB reply and never read it: the I/O thread
// is stuck sending to the first while the others wait, and the frame loop must not wait with it.
void BM_DebugServerFrameWithStalledClients(benchmark::State& state) {
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    const int port = free_port();
    debug_server_init(port);
    int clients[4];
    const std::string request = "{\"cmd\":\"read_ram\",\"addr\":\"0x80000000\",\"len\":2097152}\n";
    for (int& fd : clients) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a = loopback(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    // Serve the first request: its reply then stalls in the send.
    char first = 0;
    while (recv(clients[0], &first, 1, MSG_PEEK | MSG_DONTWAIT) != 1) debug_server_poll(0);
    for (auto _ : state) {
        debug_server_record_frame(0);
        debug_server_poll(0);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    for (const int fd : clients) close(fd);
    debug_server_shutdown();
    debug_server_set_cpu(nullptr);
}
BENCHMARK(BM_DebugServerFrameWithStalledClients)->UseRealTime();

}  // namespace
