// Register fingerprint log of dispatches into run-time code.
#include "runtime/overlay/diag/overlay_fingerprint.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/clock/clock.h"
#include "runtime/crc32.h"
#include "runtime/env_switch.h"
#include "runtime/fresh_file.h"

namespace {

constexpr uint32_t kRing = 65536;

struct FpRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t address;
    uint32_t in_crc;
    uint32_t out_crc;
    int32_t native;
    uint32_t in_regs[OVERLAY_FP_REGS];
    uint32_t out_regs[OVERLAY_FP_REGS];
};

int s_enabled = -1;
FpRecord* s_ring = nullptr;  // allocated at the first record
uint64_t s_logged = 0;

uint32_t snapshot_crc(const uint32_t* regs) {
    uint8_t bytes[(OVERLAY_FP_REGS - 1) * 4];
    for (int i = 1; i < OVERLAY_FP_REGS; ++i) {
        for (int b = 0; b < 4; ++b) bytes[(i - 1) * 4 + b] = uint8_t(regs[i] >> (8 * b));
    }
    return crc32_update(0xFFFFFFFFu, bytes, sizeof bytes) ^ 0xFFFFFFFFu;
}

void put_regs(FILE* file, const uint32_t* regs) {
    for (int i = 0; i < OVERLAY_FP_REGS; ++i) std::fprintf(file, "%s\"0x%08X\"", i > 0 ? "," : "", regs[i]);
}

}  // namespace

extern "C" int overlay_fp_enabled(void) {
    if (s_enabled < 0) {
        const char* v = env_switch_value("PSX_OVERLAY_FP_LOG");
        s_enabled = v != nullptr && v[0] != '\0' && v[0] != '0' ? 1 : 0;
    }
    return s_enabled;
}

extern "C" void overlay_regs_snap(uint32_t* snapshot, const CPUState* cpu) {
    for (int i = 0; i < 32; ++i) snapshot[i] = cpu->r[i];
    snapshot[32] = cpu->hi;
    snapshot[33] = cpu->lo;
}

extern "C" uint32_t overlay_regs_crc(const CPUState* cpu) {
    uint32_t regs[OVERLAY_FP_REGS];
    overlay_regs_snap(regs, cpu);
    return snapshot_crc(regs);
}

extern "C" void overlay_fp_log(uint32_t address, const uint32_t* entry, const CPUState* after, int native) {
    if (s_ring == nullptr) {
        s_ring = static_cast<FpRecord*>(std::calloc(kRing, sizeof(FpRecord)));
        if (s_ring == nullptr) return;
    }
    FpRecord& r = s_ring[s_logged & (kRing - 1)];
    r.seq = s_logged++;
    r.cycle = psx_get_cycle_count();
    r.address = address & 0x1FFFFFFFu;
    for (int i = 0; i < OVERLAY_FP_REGS; ++i) r.in_regs[i] = entry[i];
    overlay_regs_snap(r.out_regs, after);
    r.in_crc = snapshot_crc(r.in_regs);
    r.out_crc = snapshot_crc(r.out_regs);
    r.native = native;
}

extern "C" int overlay_loader_write_fp_file(const char* path) {
    std::string temporary;
    FILE* file = fresh_file_open(path, &temporary);
    if (file == nullptr) return -1;
    const uint64_t first = s_logged > kRing ? s_logged - kRing : 0;
    std::fputc('[', file);
    for (uint64_t n = first; n < s_logged; ++n) {
        const FpRecord& r = s_ring[n & (kRing - 1)];
        std::fprintf(file, "%s{\"seq\":%llu,\"cycle\":%llu,\"addr\":\"0x%08X\",\"in\":\"0x%08X\",\"out\":\"0x%08X\",\"native\":%d,\"in_regs\":[",
                     n > first ? ",\n" : "", (unsigned long long)r.seq, (unsigned long long)r.cycle, r.address, r.in_crc,
                     r.out_crc, r.native);
        put_regs(file, r.in_regs);
        std::fputs("],\"out_regs\":[", file);
        put_regs(file, r.out_regs);
        std::fputs("]}", file);
    }
    std::fputs("]\n", file);
    if (fresh_file_commit(file, temporary, path) != 1) return -1;
    return int(s_logged - first);
}

void overlay_fp_reset(void) {
    std::free(s_ring);
    s_ring = nullptr;
    s_logged = 0;
    s_enabled = -1;
}
