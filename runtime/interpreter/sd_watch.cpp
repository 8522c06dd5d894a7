// Single-PC watch: the interrupt state at one guest PC named by SD_WATCH_PC, printed a few times.
#include "runtime/interpreter/sd_watch.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/clock/clock.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"

namespace {
constexpr uint32_t kUnwatched = 1;
constexpr int kMaxLines = 8;

uint32_t read_watch_pc(void) {
    const char* v = env_switch_text("SD_WATCH_PC");
    if (v == nullptr || v[0] == '\0') return kUnwatched;
    const uint32_t pc = static_cast<uint32_t>(std::strtoul(v, nullptr, 16));
    return pc != 0 ? pc : kUnwatched;
}
}  // namespace

const uint32_t g_sd_watch_pc = read_watch_pc();
static int s_lines = 0;

extern "C" void sd_watch(const char* label, CPUState* cpu, uint32_t pc, int result) {
    if (pc != g_sd_watch_pc || s_lines >= kMaxLines) return;
    ++s_lines;
    std::fprintf(stderr,
                 "[sd-watch] %s pc=%08X cycle=%llu precise=%d istat=%08X imask=%08X sr=%08X inexc=%d cooldown=%d "
                 "result=%d\n",
                 label, pc, static_cast<unsigned long long>(psx_get_cycle_count()), g_precise_mode, i_stat, i_mask,
                 cpu->cop0[PSX_COP0_SR], psx_get_in_exception(), psx_interrupt_cooldown_active(), result);
}
