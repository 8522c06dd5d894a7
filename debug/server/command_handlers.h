// Handlers of the debug commands, one group per file; each appends its reply (request id, line).
#pragma once

#include <cstdint>

#define DEBUG_HANDLER(name) void handle_##name(int32_t id, const char* line)

// Profiling.
DEBUG_HANDLER(phase_profile);
DEBUG_HANDLER(phase_hot);
DEBUG_HANDLER(ce_profile);
// Speed features, the starvation ring, Vulkan frame timings and the guest-cycle profile.
DEBUG_HANDLER(starv_ring);
DEBUG_HANDLER(data_shards);
DEBUG_HANDLER(vsync_query_hle);
DEBUG_HANDLER(warm_cd_route);
DEBUG_HANDLER(gcp_ring);
DEBUG_HANDLER(idle_skip);
DEBUG_HANDLER(vk_perf);
// Front-end reports.
DEBUG_HANDLER(latency);
DEBUG_HANDLER(game_options);
DEBUG_HANDLER(stack_profile);
DEBUG_HANDLER(overlay_status);
DEBUG_HANDLER(display_timing);
// Block and function lockstep.
DEBUG_HANDLER(lockstep);
DEBUG_HANDLER(lockstep_func);
// Text translation.
DEBUG_HANDLER(xlate);
// Parity and device traces.
DEBUG_HANDLER(parity_dump);
DEBUG_HANDLER(parity_ctl);
DEBUG_HANDLER(devtrace_dump);
DEBUG_HANDLER(devtrace_ctl);
// Cross-call probe.
DEBUG_HANDLER(xprobe);
DEBUG_HANDLER(xprobe_arm);
DEBUG_HANDLER(xprobe_watch);
// Registers and memory.
DEBUG_HANDLER(ping);
DEBUG_HANDLER(get_registers);
DEBUG_HANDLER(read_ram);
DEBUG_HANDLER(write_ram);
DEBUG_HANDLER(write_bulk);
// Machine state.
DEBUG_HANDLER(irq_state);
DEBUG_HANDLER(vblank_rate);
DEBUG_HANDLER(cycles_to_next_event);
DEBUG_HANDLER(timers_state);
DEBUG_HANDLER(cdrom_state);
DEBUG_HANDLER(cdrom_sector_dump);
DEBUG_HANDLER(cdrom_sector_history);
DEBUG_HANDLER(cdrom_sector_history_clear);
DEBUG_HANDLER(cdrom_command_history);
DEBUG_HANDLER(cdrom_command_history_clear);
DEBUG_HANDLER(cdrom_trace_dump);
DEBUG_HANDLER(cdrom_trace_clear);
DEBUG_HANDLER(mem_words);
DEBUG_HANDLER(kernel_bless);
DEBUG_HANDLER(func_override);
// Frame records and read recording.
DEBUG_HANDLER(frame);
DEBUG_HANDLER(frame_fingerprint);
DEBUG_HANDLER(record_frame);
DEBUG_HANDLER(record_frame_dump);
DEBUG_HANDLER(record_reads_dump);
DEBUG_HANDLER(history);
DEBUG_HANDLER(get_frame);
DEBUG_HANDLER(frame_range);
DEBUG_HANDLER(frame_timeseries);
DEBUG_HANDLER(first_failure);
DEBUG_HANDLER(read_frame_ram);
DEBUG_HANDLER(set_snapshot);
DEBUG_HANDLER(get_snapshots);
// Pads, input routes and turbo.
DEBUG_HANDLER(set_input);
DEBUG_HANDLER(press);
DEBUG_HANDLER(pad_status);
DEBUG_HANDLER(clear_input);
DEBUG_HANDLER(input_route_clear);
DEBUG_HANDLER(input_route_append);
DEBUG_HANDLER(input_route_start);
DEBUG_HANDLER(input_route_stop);
DEBUG_HANDLER(input_route_status);
DEBUG_HANDLER(turbo);
DEBUG_HANDLER(turbo_state);
DEBUG_HANDLER(pause);
DEBUG_HANDLER(continue);
DEBUG_HANDLER(step);
DEBUG_HANDLER(run_to_frame);
// Captures.
DEBUG_HANDLER(present_screenshot);
DEBUG_HANDLER(display_ring_get);
DEBUG_HANDLER(display_ring_stats);
// Savestates.
DEBUG_HANDLER(savestate);
DEBUG_HANDLER(savestate_status);
DEBUG_HANDLER(rewind_status);
DEBUG_HANDLER(snapshot_status);
// DMA, CD-ROM timing and the watched title word.
DEBUG_HANDLER(dma_state);
DEBUG_HANDLER(dma_trace_dump);
DEBUG_HANDLER(dma_trace_clear);
DEBUG_HANDLER(dma_cdrom_history);
DEBUG_HANDLER(dma_hold_stats);
DEBUG_HANDLER(dma_hold_ring);
DEBUG_HANDLER(cdrom_timing_dump);
DEBUG_HANDLER(d44_ring);
// Serial port.
DEBUG_HANDLER(sio_state);
DEBUG_HANDLER(sio_arm_audit);
DEBUG_HANDLER(sio_burst_stats);
DEBUG_HANDLER(pace_state);
DEBUG_HANDLER(sio_trace);
DEBUG_HANDLER(sio_trace_window);
DEBUG_HANDLER(sio_irq_dump);
DEBUG_HANDLER(sio_irq_window);
DEBUG_HANDLER(imask_trace);
DEBUG_HANDLER(sio_pc_trace);
DEBUG_HANDLER(sio_pc_window);
DEBUG_HANDLER(sio_ctrl_reg_clear);
// SPU and MDEC.
DEBUG_HANDLER(spu_ram);
DEBUG_HANDLER(spu_events);
DEBUG_HANDLER(spu_events_reset);
DEBUG_HANDLER(mdec_state);
DEBUG_HANDLER(mdec_trace);
DEBUG_HANDLER(mdec_trace_clear);
// Memory cards.
DEBUG_HANDLER(mc_status);
DEBUG_HANDLER(card_buffer_dump);
DEBUG_HANDLER(card_txn_dump);
DEBUG_HANDLER(card_handoff);
DEBUG_HANDLER(card_trace_dump);
// Watchpoints and the write-trace and read-trace range tables.
DEBUG_HANDLER(watch);
DEBUG_HANDLER(unwatch);
DEBUG_HANDLER(wtrace_add);
DEBUG_HANDLER(wtrace_del);
DEBUG_HANDLER(wtrace_disarm_all);
DEBUG_HANDLER(wtrace_range);
DEBUG_HANDLER(wtrace_ranges);
DEBUG_HANDLER(rtrace_arm);
DEBUG_HANDLER(rtrace_ranges);
// Trace rings: write, boot write, all-write, transition, call-focus, MMIO, GP1 and read traces.
DEBUG_HANDLER(wtrace_dump);
DEBUG_HANDLER(wtrace_boot_dump);
DEBUG_HANDLER(wtrace_boot_summary);
DEBUG_HANDLER(wtrace_all_dump);
DEBUG_HANDLER(wtrace_trans_dump);
DEBUG_HANDLER(call_focus_dump);
DEBUG_HANDLER(mmio_dump);
DEBUG_HANDLER(gp1_dump);
DEBUG_HANDLER(rtrace_dump);
DEBUG_HANDLER(wtrace_stats);
DEBUG_HANDLER(wtrace_boot_stats);
DEBUG_HANDLER(wtrace_all_stats);
DEBUG_HANDLER(wtrace_trans_stats);
DEBUG_HANDLER(call_focus_stats);
DEBUG_HANDLER(rtrace_stats);
DEBUG_HANDLER(wtrace_clear);
DEBUG_HANDLER(wtrace_boot_clear);
DEBUG_HANDLER(wtrace_all_reset);
DEBUG_HANDLER(wtrace_trans_reset);
DEBUG_HANDLER(call_focus_reset);
DEBUG_HANDLER(mmio_clear);
DEBUG_HANDLER(rtrace_clear);
// Interrupts, freezes and probes.
DEBUG_HANDLER(freeze_check);
DEBUG_HANDLER(irqctx_ring);
DEBUG_HANDLER(irq_exc_stats);
DEBUG_HANDLER(capture_freeze);
DEBUG_HANDLER(cyc_watch);
DEBUG_HANDLER(cyc_watch_dump);
DEBUG_HANDLER(cyc_watch_clear);
DEBUG_HANDLER(pc_probe_arm);
DEBUG_HANDLER(pc_probe_dump);
DEBUG_HANDLER(pc_probe_clear);
DEBUG_HANDLER(probe_trace);
DEBUG_HANDLER(probe_clear);
// Video side: GPU and VRAM, host timing and capture, host input and status, screenshots.
DEBUG_HANDLER(gpu_state);
DEBUG_HANDLER(vram_peek);
DEBUG_HANDLER(capture_mark);
DEBUG_HANDLER(frame_wall_ring);
DEBUG_HANDLER(host_span_ring);
DEBUG_HANDLER(host_launch_timings);
DEBUG_HANDLER(present_ring);
DEBUG_HANDLER(present_image_ring_stats);
DEBUG_HANDLER(present_image_ring_get);
DEBUG_HANDLER(gpu_timeline);
DEBUG_HANDLER(render_thread);
DEBUG_HANDLER(frame_gen);
DEBUG_HANDLER(perf);
DEBUG_HANDLER(frame_trace);
DEBUG_HANDLER(host_pause);
DEBUG_HANDLER(host_key);
DEBUG_HANDLER(host_button);
DEBUG_HANDLER(host_mouse);
DEBUG_HANDLER(window_size);
DEBUG_HANDLER(menu_host);
DEBUG_HANDLER(debug_key);
DEBUG_HANDLER(mod_counters);
DEBUG_HANDLER(mod_cmd);
DEBUG_HANDLER(netplay_status);
DEBUG_HANDLER(screenshot_file);
DEBUG_HANDLER(screenshot_hires);
DEBUG_HANDLER(present_shot);
DEBUG_HANDLER(present_shot_seq);
DEBUG_HANDLER(host_osd_shot);
DEBUG_HANDLER(overlay_image);
DEBUG_HANDLER(display_ring_aux);
DEBUG_HANDLER(dump_buffer);
DEBUG_HANDLER(wide_full);
DEBUG_HANDLER(wide_shot);
DEBUG_HANDLER(screenshot_wide_hires);
// Card diagnostics, SPU voices, the audio path and the movie state.
DEBUG_HANDLER(card_read_summary);
DEBUG_HANDLER(card_read_summary_reset);
DEBUG_HANDLER(card_data_writes);
DEBUG_HANDLER(card_data_writes_reset);
DEBUG_HANDLER(spu_status);
DEBUG_HANDLER(spu_voices);
DEBUG_HANDLER(audio_stats);
DEBUG_HANDLER(audio_wav);
DEBUG_HANDLER(audio_events);
DEBUG_HANDLER(fmv_state);
// Disc side: the CD-ROM DMA log, disc changes, read rate, bursts, timing, load transitions, card manager.
DEBUG_HANDLER(cd_read_log);
DEBUG_HANDLER(disc_select);
DEBUG_HANDLER(cd_reinsert);
DEBUG_HANDLER(cdrom_instant_rate);
DEBUG_HANDLER(cdrom_bursts);
DEBUG_HANDLER(cdrom_timing);
DEBUG_HANDLER(load_transitions);
DEBUG_HANDLER(card_mgr_trace);
DEBUG_HANDLER(card_mgr_clear);
// Dirty-RAM interpreter state and logs.
DEBUG_HANDLER(dirty_ram_stats);
DEBUG_HANDLER(dirty_ram_unsupported);
DEBUG_HANDLER(dirty_block_log);
DEBUG_HANDLER(dirty_flow_log);
DEBUG_HANDLER(dirty_block_dump_file);
// BIOS image and high-level-emulation calls.
DEBUG_HANDLER(bios_info);
DEBUG_HANDLER(hle_dump);
DEBUG_HANDLER(bioscall_dump);
// Guest text, the guest-thread context ring and the kernel traces kept only in shape.
DEBUG_HANDLER(guest_tty_dump);
DEBUG_HANDLER(thread_ctx_ring);
DEBUG_HANDLER(evcb_snapshot);
DEBUG_HANDLER(thread_trace);
DEBUG_HANDLER(thread_trace_clear);
DEBUG_HANDLER(restore_trace);
DEBUG_HANDLER(restore_trace_window);
DEBUG_HANDLER(restore_trace_clear);
DEBUG_HANDLER(sreg_trace_dump);
DEBUG_HANDLER(sreg_trace_find);
DEBUG_HANDLER(sreg_trace_stats);
DEBUG_HANDLER(sreg_trace_clear);
DEBUG_HANDLER(evcb_walk_dump);
DEBUG_HANDLER(evcb_walk_stats);
// Function trace, stack-domain ring and dispatch tail.
DEBUG_HANDLER(fntrace_arm);
DEBUG_HANDLER(fntrace_arm_clear);
DEBUG_HANDLER(fntrace_armed);
DEBUG_HANDLER(fntrace_clear);
DEBUG_HANDLER(fntrace_dump);
DEBUG_HANDLER(unknown_dispatch_log);
DEBUG_HANDLER(sp_ring);
DEBUG_HANDLER(disp_ring);
// Ending the process.
DEBUG_HANDLER(quit);

// GPU and GTE inspection.
DEBUG_HANDLER(gpu_opcodes);
DEBUG_HANDLER(gpu_ring_stats);
DEBUG_HANDLER(gpu_frame_dump);
DEBUG_HANDLER(a0_history);
DEBUG_HANDLER(c0_history);
DEBUG_HANDLER(capture_quads);
DEBUG_HANDLER(get_quads);
DEBUG_HANDLER(gte_state);
DEBUG_HANDLER(gte_ring_dump);
DEBUG_HANDLER(gte_intpl_dump);
DEBUG_HANDLER(gte_frame_stats);
DEBUG_HANDLER(gte_latch_dump);

// Video settings and dynamic resolution.
DEBUG_HANDLER(video_info);
DEBUG_HANDLER(video_set);
DEBUG_HANDLER(dynres);
DEBUG_HANDLER(dynres_force);
DEBUG_HANDLER(dynres_check);

// OpenGL renderer and post-processing.
DEBUG_HANDLER(post_aa);
DEBUG_HANDLER(fmv_chroma);
DEBUG_HANDLER(texture_lod);
DEBUG_HANDLER(accurate_blending);
DEBUG_HANDLER(texture_filter);
DEBUG_HANDLER(dithering);
DEBUG_HANDLER(gl_ws_ablate);
DEBUG_HANDLER(gl_wide_fast);
DEBUG_HANDLER(gl_texwin_batch);
DEBUG_HANDLER(scanline);
DEBUG_HANDLER(post_shader);
DEBUG_HANDLER(bloom);
DEBUG_HANDLER(gl_interp);
DEBUG_HANDLER(gl_fbo_peek);
DEBUG_HANDLER(gl_vram_diff);
DEBUG_HANDLER(gl_coh_ring);
DEBUG_HANDLER(gl_present_ring);
DEBUG_HANDLER(frame_perf);
DEBUG_HANDLER(batch_sites);
DEBUG_HANDLER(fmv_hd);

// Widescreen.
DEBUG_HANDLER(ws_aspect_cone_site);
DEBUG_HANDLER(ws_margin);
DEBUG_HANDLER(ws_tag_stats);
DEBUG_HANDLER(ws_aspect);
DEBUG_HANDLER(ws_backdrop_ring);
DEBUG_HANDLER(ws_ui_groups);
DEBUG_HANDLER(ws_census);
DEBUG_HANDLER(qvr6_freshfix);
DEBUG_HANDLER(ws_nw);
DEBUG_HANDLER(ws_dbg_stretch);

// Render passes, stereo pairs and OpenXR.
DEBUG_HANDLER(render_pass_stats);
DEBUG_HANDLER(render_pass_dump);
DEBUG_HANDLER(render_pass_refuse);
DEBUG_HANDLER(stereo_stats);
DEBUG_HANDLER(stereo_dump);
DEBUG_HANDLER(openxr_stats);
DEBUG_HANDLER(openxr_views);
DEBUG_HANDLER(openxr_control);
DEBUG_HANDLER(openxr_input);
DEBUG_HANDLER(openxr_hands);
DEBUG_HANDLER(synth_recurse);

// Dispatch counters and the function-trace rings; instruction watches and the dirty break.
DEBUG_HANDLER(dispatch_stats);
DEBUG_HANDLER(segment_misses);
DEBUG_HANDLER(dispatch_check);
DEBUG_HANDLER(dispatch_tail);
DEBUG_HANDLER(fn_filter);
DEBUG_HANDLER(fn_disable);
DEBUG_HANDLER(fn_clear);
DEBUG_HANDLER(fn_stats);
DEBUG_HANDLER(fn_entry_dump);
DEBUG_HANDLER(fn_entry_tail);
DEBUG_HANDLER(fn_exit_dump);
DEBUG_HANDLER(dirty_break_range);
DEBUG_HANDLER(dirty_break_clear);
DEBUG_HANDLER(dirty_break_state);
DEBUG_HANDLER(dirty_insn_gate);
DEBUG_HANDLER(insn_freeze);
DEBUG_HANDLER(insn_freeze_status);
DEBUG_HANDLER(insn_freeze_target);
DEBUG_HANDLER(insn_freeze_snapshot);
DEBUG_HANDLER(s3_smear_watch);
DEBUG_HANDLER(callret_watch);
DEBUG_HANDLER(ra_load_watch);
DEBUG_HANDLER(overlay_dump);
DEBUG_HANDLER(overlay_static_entries);
DEBUG_HANDLER(overlay_irq_suppress_on);
DEBUG_HANDLER(overlay_irq_suppress_off);
DEBUG_HANDLER(overlay_irq_ratelimit);
DEBUG_HANDLER(overlay_native_event_granularity);
DEBUG_HANDLER(overlay_diff_on);
DEBUG_HANDLER(overlay_diff_off);
DEBUG_HANDLER(overlay_native_on);
DEBUG_HANDLER(overlay_native_off);
DEBUG_HANDLER(overlay_native_block);
DEBUG_HANDLER(overlay_rescan);
DEBUG_HANDLER(cd_overwrite);
// Instruction log, disc tray, runtime menu, turbo switches, event ring, overlay loader diagnostics
// and autocompile.
DEBUG_HANDLER(dirty_insn_log);
DEBUG_HANDLER(dirty_insn_dump_file);
DEBUG_HANDLER(disc_tray_log);
DEBUG_HANDLER(runtime_menu);
DEBUG_HANDLER(turbo_loads);
DEBUG_HANDLER(turbo_audio_sink);
DEBUG_HANDLER(event_ring_dump);
DEBUG_HANDLER(event_ring_tail);
DEBUG_HANDLER(event_ring_clear);
DEBUG_HANDLER(overlay_loader_status);
DEBUG_HANDLER(overlay_candidates);
DEBUG_HANDLER(overlay_native_ring);
DEBUG_HANDLER(overlay_shadow_dump);
DEBUG_HANDLER(overlay_shadow_detail);
DEBUG_HANDLER(overlay_fp_dump);
DEBUG_HANDLER(overlay_cps_probe);
DEBUG_HANDLER(overlay_capture_dump);
DEBUG_HANDLER(autocompile_status);
DEBUG_HANDLER(autocompile_run);
// Resident packs.
DEBUG_HANDLER(resident_status);
DEBUG_HANDLER(resident_events);
// Commands whose services are stand-ins: precise geometry, the host sampler,
// widescreen controls of the GTE and the backdrop, and replacement textures.
DEBUG_HANDLER(geom_correction);
DEBUG_HANDLER(pgxp);
DEBUG_HANDLER(pgxp_tri_ring);
DEBUG_HANDLER(pgxp_store_ring);
DEBUG_HANDLER(pgxp_shadow);
DEBUG_HANDLER(pgxp_miss_ring);
DEBUG_HANDLER(nclip_stats);
DEBUG_HANDLER(host_profile);
DEBUG_HANDLER(display_aspect);
DEBUG_HANDLER(ws_hud_mode);
DEBUG_HANDLER(ws_backdrop_margin);
DEBUG_HANDLER(ws_backdrop_stretch);
DEBUG_HANDLER(ws_far_threshold);
DEBUG_HANDLER(ws_dome);
DEBUG_HANDLER(ws_dome_probe);
DEBUG_HANDLER(hd_uploads);
DEBUG_HANDLER(hd_textures);

#undef DEBUG_HANDLER
