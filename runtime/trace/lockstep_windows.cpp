// Block and function lockstep windows and their reports. Translated code reaches no block leader,
// function entry or exit until the translated code's lockstep hooks are built, so no segment is
// checked and no divergence is found: the reports give the windows with zero counts.
#include "runtime/trace/lockstep_windows.h"

#include <cstdio>

namespace {

struct LockstepWindow {
    uint32_t first;
    uint32_t last;
    int record_only;
};

}  // namespace

static LockstepWindow s_block_window = {};
static LockstepWindow s_func_window = {};

static int clamp_length(int n, size_t size) {
    if (n < 0 || size == 0) return 0;
    return size_t(n) < size ? n : int(size - 1);
}

extern "C" void ls_set_window(uint32_t first, uint32_t last) {
    s_block_window.first = first;
    s_block_window.last = last;
}

extern "C" void ls_set_record_only(int flag) { s_block_window.record_only = flag != 0; }

extern "C" int ls_get_diverge_json(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const int n = std::snprintf(
        buffer, size,
        "{\"found\":0,\"kind\":\"none\",\"frame\":0,\"block\":\"0x00000000\",\"pc\":\"0x00000000\","
        "\"addr\":\"0x00000000\",\"interp_expected\":\"0x00000000\",\"compiled_actual\":\"0x00000000\",\"reg\":0,"
        "\"blocks_checked\":0,\"window\":[%u,%u],\"div_idx\":0,\"trace\":[]}",
        s_block_window.first, s_block_window.last);
    return clamp_length(n, size);
}

extern "C" void ls_func_set_window(uint32_t first, uint32_t last) {
    s_func_window.first = first;
    s_func_window.last = last;
}

extern "C" void ls_func_set_record_only(int flag) { s_func_window.record_only = flag != 0; }

extern "C" int ls_get_func_json(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const int n = std::snprintf(
        buffer, size,
        "{\"found\":0,\"kind\":\"none\",\"frame\":0,\"entry\":\"0x00000000\",\"pc\":\"0x00000000\","
        "\"addr\":\"0x00000000\",\"interp_expected\":\"0x00000000\",\"compiled_actual\":\"0x00000000\",\"reg\":0,"
        "\"segments_checked\":0,\"skipped_irq\":0,\"skipped_overflow\":0,\"skipped_unhandled\":0,"
        "\"skipped_conflict\":0,\"skipped_disabled\":0,\"window\":[%u,%u],\"trace_ops\":0,\"replay_ops\":0,"
        "\"steps\":0,\"div_idx\":0,\"trace\":[]}",
        s_func_window.first, s_func_window.last);
    return clamp_length(n, size);
}

void ls_windows_reset(void) {
    s_block_window = {};
    s_func_window = {};
}
