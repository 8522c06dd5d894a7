// Command table: the named debug commands and the dispatch of one request line to its handler.
// Rows are the commands this build answers; any other name is an unknown command.
#include "debug/command_table.h"

#include <cstring>

#include "debug/command_handlers.h"
#include "debug/reply_buffer.h"
#include "debug/request_fields.h"
#include "runtime/trace/lockstep.h"

// In the order of the full table; rows that share a handler are aliases ("read_ram" and "dump_ram").
extern "C" const DebugCommand s_commands[] = {
    {"phase_profile", handle_phase_profile},
    {"starv_ring", handle_starv_ring},
    {"data_shards", handle_data_shards},
    {"vsync_query_hle", handle_vsync_query_hle},
    {"warm_cd_route", handle_warm_cd_route},
    {"phase_hot", handle_phase_hot},
    {"gcp_ring", handle_gcp_ring},
    {"idle_skip", handle_idle_skip},
    {"lockstep", handle_lockstep},
    {"lockstep_func", handle_lockstep_func},
    {"ping", handle_ping},
    {"xlate", handle_xlate},
    {"parity_dump", handle_parity_dump},
    {"parity_ctl", handle_parity_ctl},
    {"devtrace_dump", handle_devtrace_dump},
    {"devtrace_ctl", handle_devtrace_ctl},
    {"latency", handle_latency},
    {"vk_perf", handle_vk_perf},
    {"game_options", handle_game_options},
    {"stack_profile", handle_stack_profile},
    {"display_timing", handle_display_timing},
    {"xprobe", handle_xprobe},
    {"xprobe_arm", handle_xprobe_arm},
    {"xprobe_watch", handle_xprobe_watch},
    {"ce_profile", handle_ce_profile},
    {"frame", handle_frame},
    {"frame_fingerprint", handle_frame_fingerprint},
    {"record_frame", handle_record_frame},
    {"record_frame_dump", handle_record_frame_dump},
    {"record_reads_dump", handle_record_reads_dump},
    {"get_registers", handle_get_registers},
    {"read_ram", handle_read_ram},
    {"dump_ram", handle_read_ram},
    {"write_ram", handle_write_ram},
    {"write_bulk", handle_write_bulk},
    {"kernel_bless", handle_kernel_bless},
    {"mem_words", handle_mem_words},
    {"func_override", handle_func_override},
    {"irq_state", handle_irq_state},
    {"vblank_rate", handle_vblank_rate},
    {"cycles_to_next_event", handle_cycles_to_next_event},
    {"timers_state", handle_timers_state},
    {"cdrom_state", handle_cdrom_state},
    {"cdrom_sector_dump", handle_cdrom_sector_dump},
    {"cdrom_sector_history", handle_cdrom_sector_history},
    {"cdrom_sector_history_clear", handle_cdrom_sector_history_clear},
    {"cdrom_command_history", handle_cdrom_command_history},
    {"cdrom_command_history_clear", handle_cdrom_command_history_clear},
    {"cdrom_trace_dump", handle_cdrom_trace_dump},
    {"cdrom_trace_clear", handle_cdrom_trace_clear},
    {"dma_state", handle_dma_state},
    {"dma_trace_dump", handle_dma_trace_dump},
    {"dma_trace_clear", handle_dma_trace_clear},
    {"dma_cdrom_history", handle_dma_cdrom_history},
    {"sio_state", handle_sio_state},
    {"mc_status", handle_mc_status},
    {"spu_ram", handle_spu_ram},
    {"spu_events", handle_spu_events},
    {"spu_events_reset", handle_spu_events_reset},
    {"card_buffer_dump", handle_card_buffer_dump},
    {"sio_arm_audit", handle_sio_arm_audit},
    {"sio_burst_stats", handle_sio_burst_stats},
    {"pace_state", handle_pace_state},
    {"chain_trace", handle_sio_pc_trace},
    {"sio_trace", handle_sio_trace},
    {"sio_trace_window", handle_sio_trace_window},
    {"sio_pc_trace", handle_sio_pc_trace},
    {"sio_pc_window", handle_sio_pc_window},
    {"sio_ctrl_reg_trace", handle_sio_pc_trace},
    {"sio_ctrl_reg_window", handle_sio_pc_window},
    {"sio_ctrl_reg_clear", handle_sio_ctrl_reg_clear},
    {"probe_trace", handle_probe_trace},
    {"probe_clear", handle_probe_clear},
    {"card_trace_dump", handle_card_trace_dump},
    {"card_txn_dump", handle_card_txn_dump},
    {"sio_irq_dump", handle_sio_irq_dump},
    {"sio_irq_window", handle_sio_irq_window},
    {"imask_trace", handle_imask_trace},
    {"card_handoff", handle_card_handoff},
    {"watch", handle_watch},
    {"unwatch", handle_unwatch},
    {"wtrace_arm", handle_wtrace_add},
    {"wtrace_disarm", handle_wtrace_del},
    {"wtrace_disarm_all", handle_wtrace_disarm_all},
    {"wtrace_reset", handle_wtrace_clear},
    {"wtrace_ranges", handle_wtrace_ranges},
    {"wtrace_dump", handle_wtrace_dump},
    {"cdrom_timing_dump", handle_cdrom_timing_dump},
    {"wtrace_stats", handle_wtrace_stats},
    {"wtrace_boot_dump", handle_wtrace_boot_dump},
    {"wtrace_boot_summary", handle_wtrace_boot_summary},
    {"wtrace_boot_stats", handle_wtrace_boot_stats},
    {"wtrace_boot_reset", handle_wtrace_boot_clear},
    {"wtrace_all_dump", handle_wtrace_all_dump},
    {"wtrace_all_stats", handle_wtrace_all_stats},
    {"wtrace_all_reset", handle_wtrace_all_reset},
    {"wtrace_trans_dump", handle_wtrace_trans_dump},
    {"wtrace_trans_stats", handle_wtrace_trans_stats},
    {"wtrace_trans_reset", handle_wtrace_trans_reset},
    {"call_focus_dump", handle_call_focus_dump},
    {"call_focus_stats", handle_call_focus_stats},
    {"call_focus_reset", handle_call_focus_reset},
    {"wtrace_range", handle_wtrace_range},
    {"wtrace_add", handle_wtrace_add},
    {"wtrace_del", handle_wtrace_del},
    {"wtrace_clear", handle_wtrace_clear},
    {"freeze_check", handle_freeze_check},
    {"d44_ring", handle_d44_ring},
    {"irqctx_ring", handle_irqctx_ring},
    {"irq_exc_stats", handle_irq_exc_stats},
    {"dma_hold_stats", handle_dma_hold_stats},
    {"dma_hold_ring", handle_dma_hold_ring},
    {"cyc_watch", handle_cyc_watch},
    {"cyc_watch_dump", handle_cyc_watch_dump},
    {"cyc_watch_clear", handle_cyc_watch_clear},
    {"pc_probe_arm", handle_pc_probe_arm},
    {"pc_probe_dump", handle_pc_probe_dump},
    {"pc_probe_clear", handle_pc_probe_clear},
    {"mmio_dump", handle_mmio_dump},
    {"mmio_clear", handle_mmio_clear},
    {"capture_freeze", handle_capture_freeze},
    {"rtrace_dump", handle_rtrace_dump},
    {"rtrace_clear", handle_rtrace_clear},
    {"rtrace_arm", handle_rtrace_arm},
    {"rtrace_ranges", handle_rtrace_ranges},
    {"rtrace_stats", handle_rtrace_stats},
    {"gp1_dump", handle_gp1_dump},
    {"mdec_state", handle_mdec_state},
    {"mdec_trace", handle_mdec_trace},
    {"mdec_trace_clear", handle_mdec_trace_clear},
    {"set_input", handle_set_input},
    {"press", handle_press},
    {"pad_status", handle_pad_status},
    {"rewind_status", handle_rewind_status},
    {"overlay_status", handle_overlay_status},
    {"clear_input", handle_clear_input},
    {"input_route_clear", handle_input_route_clear},
    {"input_route_append", handle_input_route_append},
    {"input_route_start", handle_input_route_start},
    {"input_route_stop", handle_input_route_stop},
    {"input_route_status", handle_input_route_status},
    {"savestate", handle_savestate},
    {"savestate_status", handle_savestate_status},
    {"snapshot_status", handle_snapshot_status},
    {"turbo", handle_turbo},
    {"turbo_state", handle_turbo_state},
    {"pause", handle_pause},
    {"continue", handle_continue},
    {"step", handle_step},
    {"run_to_frame", handle_run_to_frame},
    {"history", handle_history},
    {"get_frame", handle_get_frame},
    {"frame_range", handle_frame_range},
    {"frame_timeseries", handle_frame_timeseries},
    {"first_failure", handle_first_failure},
    {"read_frame_ram", handle_read_frame_ram},
    {"set_snapshot", handle_set_snapshot},
    {"get_snapshots", handle_get_snapshots},
    {"screenshot", handle_present_screenshot},
    {"display_ring_get", handle_display_ring_get},
    {"display_ring_stats", handle_display_ring_stats},
    {"quit", handle_quit},
    {nullptr, nullptr},
};

DebugCommandHandler debug_command_find(const char* name) {
    for (const DebugCommand* row = s_commands; row->name != nullptr; ++row) {
        if (std::strcmp(row->name, name) == 0) return row->handler;
    }
    return nullptr;
}

void debug_command_dispatch(const char* line) {
    const int32_t id = debug_request_id(line);
    if (line[0] == '{' && !debug_request_well_formed(line)) {
        send_error(id, "invalid JSON");
        debug_reply_end(id);
        return;
    }
    char name[64];
    debug_request_name(line, name);
    const DebugCommandHandler handler = debug_command_find(name);
    if (handler == nullptr) {
        send_error(id, "unknown command");
    } else {
        // The handler's guest memory accesses stay out of lockstep recordings. A handler may reset
        // the depth (a machine reset does); it never goes below 0.
        ++g_ls_suppress_record;
        handler(id, line);
        if (g_ls_suppress_record > 0) --g_ls_suppress_record;
    }
    debug_reply_end(id);
}
