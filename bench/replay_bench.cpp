// Replays: the per-frame cost of the replay boundary while recording (a 2 MiB RAM copy, a state
// digest every 60 frames) against an idle session, and playback in frames a second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "devices/mdec/mdec.h"
#include "devices/power_on.h"
#include "devices/sio/memcard.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"
#include "state/replays/replay_host.h"
#include "state/replays/replay_identity.h"
#include "state/replays/replay_session.h"
#include "state/savestates/savestate_slots.h"
#include "timed_pass.h"

namespace {

uint64_t s_vblanks = 0;
CPUState s_cpu;

// A booted machine, savestate slots and a product identity in a fresh folder; the folder.
std::string set_up() {
    std::vector<uint8_t> rom(524288, 0);
    char rom_path[] = "/tmp/psxzorv_replay_bench_rom_XXXXXX";
    const int fd = mkstemp(rom_path);
    if (fd < 0 || write(fd, rom.data(), rom.size()) != ssize_t(rom.size())) std::abort();
    close(fd);
    memory_init(rom_path);
    unlink(rom_path);
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gpu_init();
    machine_power_on_devices(0);
    std::memset(&s_cpu, 0, sizeof s_cpu);
    char folder[] = "/tmp/psxzorv_replay_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    savestate_configure(folder, 1, 2, "scph1001", 0);
    const std::string disc = std::string(folder) + "/game.iso";
    std::ofstream(disc, std::ios::binary) << std::string(4096, 'D');
    {
        std::lock_guard<std::mutex> lock(replay_identity_mutex());
        replay_identity_set_product("SLUS-00001", disc.c_str(), "scph1001");
    }
    ReplayHostHooks hooks{};
    hooks.vblanks = [] { return s_vblanks; };
    replay_host_set_hooks(&hooks);
    replay_host_set_cpu(&s_cpu);
    s_vblanks = 0;
    return folder;
}

void tear_down(const std::string& folder) {
    replay_session_shutdown();
    replay_host_reset_for_test();
    savestate_slots_reset_for_test();
    std::filesystem::remove_all(folder);
}

int boundary(uint16_t buttons) {
    const uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
    uint16_t out = 0;
    uint8_t out_sticks[4];
    const int delivered = replay_session_boundary(buttons, sticks, &out, out_sticks);
    memory_get_ram_ptr()[0x1000] ^= uint8_t(out);
    ++s_vblanks;
    return delivered;
}

// state.range(0): 0 idle session, 1 recording.
void BM_ReplayFrameBoundary(benchmark::State& state) {
    const std::string folder = set_up();
    if (state.range(0) == 1 && !replay_session_record_power_on((folder + "/bench.psxrpl").c_str())) {
        state.SkipWithError("recording refused");
    }
    uint32_t frame = 0;
    for (auto _ : state) {
        timed_pass([&] { boundary(uint16_t(0xFFFF ^ (++frame >> 3 & 0xFF))); });
    }
    tear_down(folder);
}
BENCHMARK(BM_ReplayFrameBoundary)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Playback of a recorded 1,800-frame replay to its end check, in frames a second.
void BM_ReplayPlayback(benchmark::State& state) {
    const std::string folder = set_up();
    const std::string path = folder + "/play.psxrpl";
    replay_session_record_power_on(path.c_str());
    for (uint32_t f = 0; f < 1800; ++f) boundary(uint16_t(0xFFFF ^ (f >> 3 & 0xFF)));
    replay_session_toggle_record();
    boundary(0xFFFF);
    uint64_t frames = 0;
    for (auto _ : state) {
        std::memset(memory_get_ram_ptr(), 0, 2u << 20);
        s_vblanks = 0;
        if (!replay_session_play_file(path.c_str())) state.SkipWithError("playback refused");
        timed_pass([&] {
            while (boundary(0xFFFF)) ++frames;
        });
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    memcard_reset_all();
    tear_down(folder);
}
BENCHMARK(BM_ReplayPlayback)->Unit(benchmark::kMillisecond);

}  // namespace
