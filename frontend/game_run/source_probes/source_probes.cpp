// The probes at the reference GPU model's CPU boundaries, in their order at a frame return, and
// the input route's declared end.
#include "frontend/game_run/source_probes/source_probes.h"

#include "gpu/source_gpu.h"
#include "state/input_routes/input_route_observer.h"

namespace {

void at_return(CPUState* cpu, uint32_t pc, uint64_t cycle, uint32_t return_number) {
    return_probe_rows(cpu, pc, cycle, return_number);
    ram_probe_rows(return_number, cycle);
    tas_checkpoint_at_return(cpu, return_number, cycle);
    survey_count_return();
}

void at_boundary(CPUState* cpu, uint32_t pc, uint64_t cycle) {
    device_history_periodic(cycle);
    boundary_trace_row(cpu, pc, cycle);
}

}  // namespace

void source_probes_start(void) {
    const SourceBoundaryProbes probes = {at_return, input_route_observer_terminal_frame, at_boundary};
    source_gpu_set_boundary_probes(&probes);
}

void source_probes_reset_for_test(void) {
    return_probe_reset_for_test();
    ram_probe_reset_for_test();
    boundary_trace_reset_for_test();
    survey_reset_for_test();
    device_history_reset_for_test();
    tas_checkpoint_reset_for_test();
    probe_switches_reset_for_test();
}
