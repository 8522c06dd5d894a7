// Overlay units: the host cost of one guest call of a small overlay function run by a native unit
// against the interpreter, and the dispatcher's cost per call when the cache is on and no unit
// matches, against the loader off. Host instructions per call: run under callgrind and divide by
// the "calls" counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/bios/bios_registry.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/path_trust.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEntry = 0x80180000u;
constexpr uint32_t kCode[3] = {0x24820001u, 0x03E00008u, 0x00000000u};  // addiu v0, a0, 1; jr ra; nop

const PsxBiosImage kImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "bench", 1, 0};
const PsxBiosBackend kBackend = {&kImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call, nullptr, 0,
                                 nullptr, 0, nullptr};

bool boot_machine(CPUState* cpu) {
    std::string rom(524288, '\0');
    char path[] = "/tmp/psxzorv_bench_rom_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, rom.data(), rom.size()) != ssize_t(rom.size())) return false;
    close(fd);
    memory_init(path);
    unlink(path);
    for (int i = 0; i < 3; ++i) psx_write_word(kEntry + 4 * uint32_t(i), kCode[i]);
    psx_bios_activate(&kBackend);
    std::memset(cpu, 0, sizeof *cpu);
    memory_install_cpu_accessors(cpu);
    cpu->ld_which = 32;
    cpu->r[29] = 0x801FFF00u;
    psx_icache_reset();
    return true;
}

// A cache root holding one unit for the function; empty when gcc cannot build it.
std::string make_cache() {
    char root[] = "/tmp/psxzorv_bench_ovl_XXXXXX";
    if (mkdtemp(root) == nullptr) return "";
    const fs::path tag = fs::path(root) / "BENCH" / "gcc" / overlay_loader_arch_abi() / "cg19_68ad6057_gc00000000_f0";
    // The loader takes units only from folders and files no other user can write, whatever the umask.
    if (path_make_folders(tag.string()) != 0) return "";
    const fs::path source = tag / "unit.c";
    FILE* f = std::fopen(source.c_str(), "w");
    if (f == nullptr) return "";
    std::fputs("#include <stdint.h>\nint overlay_abi(void) { return 37; }\nvoid overlay_init(const void* t) { (void)t; }\n"
               "void overlay_flush_cycles(void) {}\n"
               "void func_80180000(uint32_t* cpu) { cpu[2] = cpu[4] + 1; cpu[32] = cpu[31]; }\n",
               f);
    std::fclose(f);
    const std::string unit = (tag / "00180000_00000001.so").string();
    const std::string command = "/usr/bin/gcc -shared -fPIC -O2 -o '" + unit + "' '" + source.string() + "'";
    if (std::system(command.c_str()) != 0) return "";
    fs::remove(source);
    fs::permissions(unit, fs::perms(0755));
    const uint32_t crc = crc32_update(0xFFFFFFFFu, kCode, sizeof kCode) ^ 0xFFFFFFFFu;
    f = std::fopen((tag / "00180000_00000001.ranges").c_str(), "w");
    if (f == nullptr) return "";
    std::fprintf(f, "F 80180000 %08X\nR 80180000 C\n", unsigned(crc));
    std::fclose(f);
    return root;
}

// state.range(0): 0 interpreted (loader off), 1 run by the native unit.
void BM_OverlayGuestCall(benchmark::State& state) {
    CPUState cpu;
    if (!boot_machine(&cpu)) {
        state.SkipWithError("cannot boot the machine");
        return;
    }
    const bool native = state.range(0) == 1;
    const std::string root = native ? make_cache() : "";
    if (native && root.empty()) {
        state.SkipWithError("cannot build the unit");
        return;
    }
    overlay_loader_init(root.c_str(), "BENCH", 0);
    uint64_t calls = 0;
    for (auto _ : state) {
        cpu.r[4] = uint32_t(calls);
        cpu.r[31] = 0x80030000u;
        psx_interp_backend_dispatch_call(&cpu, kEntry, 0x80030000u);
        ++calls;
    }
    state.counters["calls"] = double(calls);
    state.counters["native_calls"] = double(overlay_registry_stats()->native_calls);
    overlay_loader_init("", "", 0);
    if (!root.empty()) fs::remove_all(root);
}
BENCHMARK(BM_OverlayGuestCall)->ArgName("native")->Arg(0)->Arg(1);

// The question the interpreter-backed module asks at a transfer. state.range(0): 0 no cache, 1 the
// cache holds a unit for the target but RAM holds other bytes (the remembered miss).
void BM_OverlayDispatchMiss(benchmark::State& state) {
    CPUState cpu;
    if (!boot_machine(&cpu)) {
        state.SkipWithError("cannot boot the machine");
        return;
    }
    const std::string root = state.range(0) == 1 ? make_cache() : "";
    if (state.range(0) == 1 && root.empty()) {
        state.SkipWithError("cannot build the unit");
        return;
    }
    psx_write_word(kEntry, 0x20820001u);  // addi instead of addiu: the unit's CRC no longer matches
    overlay_loader_init(root.c_str(), "BENCH", 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(overlay_loader_is_candidate(kEntry) && overlay_loader_dispatch(&cpu, kEntry));
    }
    overlay_loader_init("", "", 0);
    if (!root.empty()) fs::remove_all(root);
}
BENCHMARK(BM_OverlayDispatchMiss)->ArgName("cache")->Arg(0)->Arg(1);

}  // namespace
