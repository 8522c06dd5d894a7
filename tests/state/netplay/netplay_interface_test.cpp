// The netplay, rollback, scheduler and lobby operations of a program without a netplay library:
// each answers as an inactive system, however often it is called, and each is an exported symbol of
// the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "state/netplay.h"

namespace netplay_interface_test {

namespace {

const char* const kOperations[] = {
    "psx_netplay_transport_name",
    "psx_netplay_poll_admit",
    "psx_netplay_input_delay",
    "psx_netplay_running_liveness_timeout_ms",
    "psx_netplay_live_pad_buttons",
    "psx_netplay_link_diag",
    "psx_netplay_admit_wait_info",
    "psx_netplay_diag_snapshot",
    "psx_netplay_rb_cpu_for_present_digest",
    "np_sched_real_delay_enabled",
    "np_sched_on_remote_miss",
    "psx_lobby_game_version",
    "psx_lobby_spectator_slot_base",
    "psx_lobby_seat_valid",
    "psx_lobby_settle_session_bios",
    "psx_lobby_replay_room",
    "psx_lobby_ingest_record",
    "psx_lobby_mod_xfer_failed",
    "psx_lobby_json_str",
    "psx_lobby_join_info",
    "psx_lobby_match_caps",
    "psx_lobby_mod_offer",
    "psx_lobby_turn_credentials",
    "psx_lobby_bios_offer",
    "psx_lobby_memcard_offer",
    "psx_netplay_peer_seats",
    "psx_netplay_active",
    "psx_netplay_is_resimulating",
    "psx_netplay_is_running",
    "psx_netplay_ice_failed",
    "psx_netplay_is_spectator",
    "psx_netplay_host_spectates",
    "psx_netplay_input_player",
    "psx_netplay_sim_tick",
    "psx_netplay_content_note",
    "psx_netplay_seat_count",
    "psx_netplay_sim_pad",
    "psx_netplay_local_view_shed",
    "psx_netplay_local_view",
    "psx_netplay_timing_stats",
    "psx_netplay_timing_stats_clear",
    "psx_netplay_ice_stash_from_lobby",
    "psx_netplay_ice_stash_held",
    "psx_netplay_cd_bisect_active",
    "psx_netplay_needs_local_sample",
    "psx_netplay_input_desync",
    "psx_netplay_peer_disconnected",
    "psx_netplay_is_host",
    "psx_netplay_request_save",
    "psx_netplay_request_load",
    "psx_netplay_in_load_barrier",
    "psx_netplay_consume_load_apply_failed",
    "psx_netplay_remote_lead",
    "psx_netplay_catchup_budget",
    "psx_netplay_resolved_through",
    "psx_netplay_hash_confirm_through",
    "psx_netplay_rollback_mode",
    "psx_lobby_connected",
    "psx_lobby_connecting",
    "psx_lobby_list_count",
    "psx_lobby_list_get",
    "psx_lobby_online_count",
    "psx_lobby_online_get",
    "psx_lobby_relay_host_pref",
    "psx_lobby_host_relay_status",
    "psx_lobby_relay_via_ice_pref",
    "psx_lobby_ice_available",
    "psx_lobby_host_ice_status",
    "psx_lobby_ice_take_guest_agent",
    "psx_lobby_allow_spectators_pref",
    "psx_lobby_allow_spectators",
    "psx_lobby_max_spectators",
    "psx_lobby_spectator_count",
    "psx_lobby_local_is_spectator",
    "psx_lobby_in_lobby",
    "psx_lobby_is_host",
    "psx_lobby_need_mods_count",
    "psx_lobby_need_mods_get",
    "psx_lobby_need_mods_can_transfer",
    "psx_lobby_encode_match_caps",
    "psx_lobby_decode_match_caps",
    "psx_lobby_member_count",
    "psx_lobby_member_get",
    "psx_lobby_server_chat_count",
    "psx_lobby_server_chat_get",
    "psx_lobby_member_is_host",
    "psx_lobby_poll_signal",
    "psx_lobby_local_ready",
    "psx_lobby_all_ready",
    "psx_lobby_automatch_available",
    "psx_lobby_automatch_ruleset_count",
    "psx_lobby_automatch_ruleset_get",
    "psx_lobby_automatch_state",
    "psx_lobby_automatch_queued_secs",
    "psx_lobby_automatch_pool",
    "psx_lobby_automatch_found_get",
    "psx_lobby_automatch_room",
    "psx_lobby_seat_swap_incoming",
    "psx_lobby_seat_swap_outgoing",
    "psx_lobby_chat_count",
    "psx_lobby_chat_get",
    "psx_lobby_handoff_active",
    "psx_lobby_launch_pending",
    "psx_netplay_rb_top_level_resume_active",
    "psx_netplay_rb_recover_null_pc",
    "psx_netplay_rb_begin_rewind",
    "psx_netplay_rb_tip_extend",
    "psx_netplay_rb_rewind_suppressed",
    "psx_netplay_rb_fmv_defer_rewind",
    "psx_netplay_rb_fmv_media_active",
    "psx_netplay_rb_lockstep_no_invent",
    "psx_netplay_rb_fmv_settle_active",
    "psx_netplay_rb_fmv_desync_hold",
    "psx_netplay_rb_post_fmv_heal_eligible",
    "psx_netplay_rb_fmv_episode_unsafe",
    "psx_netplay_rb_media_kf_probe_match",
    "psx_netplay_rb_media_kf_on_ready",
    "psx_netplay_rb_media_kf_busy",
    "psx_netplay_rb_take_promote_sweep",
    "psx_netplay_rb_fmv_unlock_grace_active",
    "psx_netplay_rb_boot_dig0_gate",
    "psx_netplay_rb_boot_dig0_mismatch_since_ms",
    "psx_netplay_rb_active",
    "psx_netplay_rb_is_resimulating",
    "psx_netplay_rb_tip_holding",
    "psx_netplay_rb_episode_target",
    "psx_netplay_rb_tip_hold_invent_slack",
    "psx_netplay_rb_tip_hold_rereplay_pending",
    "psx_netplay_rb_tip_hold_rereplay_from",
    "psx_netplay_rb_tip_runway",
    "psx_netplay_rb_ignore_peer_frame_commit",
    "psx_netplay_rb_abort_resim_core_mismatch",
    "psx_netplay_rb_load_pending",
    "psx_netplay_rb_baseline_fork_cap",
    "psx_netplay_rb_try_admit",
    "psx_netplay_rb_confirmed_frontier",
    "psx_netplay_rb_confirmed_remaining",
    "psx_netplay_rb_episode_count",
    "psx_netplay_rb_take_replay_ticks",
    "psx_netplay_rb_replay_ticks_total",
    "psx_netplay_rb_phase",
    "psx_netplay_rb_snap_count",
    "psx_netplay_rb_sticky_bb_pc",
    "psx_netplay_rb_rtt_estimate_ms",
    "np_sched_pre_admit",
    "psx_netplay_local_slot",
    "psx_netplay_local_port",
    "psx_netplay_start",
    "psx_lobby_connect",
    "psx_lobby_create",
    "psx_lobby_join",
    "psx_lobby_leave",
    "psx_lobby_ice_take_hub",
    "psx_lobby_kick",
    "psx_lobby_spectator_slot",
    "psx_lobby_local_wire_slot",
    "psx_lobby_move_member",
    "psx_lobby_mod_xfer_start",
    "psx_lobby_mod_xfer_progress",
    "psx_lobby_set_match_caps",
    "psx_lobby_member_latency_ms",
    "psx_lobby_send_server_chat",
    "psx_lobby_send_signal",
    "psx_lobby_request_turn_credentials",
    "psx_lobby_set_ready",
    "psx_lobby_send_chat",
    "psx_lobby_report_chat",
    "psx_lobby_set_blocks",
    "psx_lobby_automatch_request_rulesets",
    "psx_lobby_automatch_queue",
    "psx_lobby_automatch_cancel",
    "psx_lobby_automatch_accept",
    "psx_lobby_seat_move_self",
    "psx_lobby_seat_swap_request",
    "psx_lobby_seat_swap_respond",
    "psx_lobby_request_start",
    "psx_lobby_ready_message",
    "psx_lobby_start_message",
    "psx_lobby_display_name",
    "psx_lobby_player_id",
    "psx_lobby_disc_fp",
    "psx_lobby_ice_launch_error",
    "psx_lobby_host_player_id",
    "psx_lobby_automatch_error",
    "np_sched_admit_stall_tag",
    "psx_netplay_diag_tick",
    "psx_netplay_present_local_view",
    "psx_netplay_local_view_clear",
    "psx_netplay_ice_stash_discard",
    "psx_netplay_shutdown",
    "psx_netplay_cold_reset",
    "psx_netplay_stage_local",
    "psx_netplay_pad_trace_dev",
    "psx_netplay_on_rb_snap_loaded",
    "psx_netplay_hc_fork_recovery_restart",
    "psx_netplay_hc_fork_recovery_clear",
    "psx_netplay_cd_bisect_arm",
    "psx_netplay_touch_peer_liveness",
    "psx_netplay_bind_guest_saves",
    "psx_netplay_pump",
    "psx_netplay_finish_frame",
    "psx_netplay_catchup_consume_frame",
    "psx_netplay_wait_recv",
    "psx_netplay_bind_cpu",
    "psx_netplay_poll_snap",
    "psx_lobby_disconnect",
    "psx_lobby_set_display_name",
    "psx_lobby_pump",
    "psx_lobby_request_list",
    "psx_lobby_set_game_identity",
    "psx_lobby_set_disc_fp",
    "psx_lobby_set_max_slots",
    "psx_lobby_set_relay_host_pref",
    "psx_lobby_host_relay_release_port",
    "psx_lobby_set_relay_via_ice_pref",
    "psx_lobby_ice_discard",
    "psx_lobby_ice_destroy_agent",
    "psx_lobby_set_allow_spectators",
    "psx_lobby_set_mod_offer",
    "psx_lobby_mod_xfer_cancel",
    "psx_lobby_set_local_match_caps",
    "psx_lobby_resume_waiting_room_rtt",
    "psx_lobby_clear_signals",
    "psx_lobby_set_ice_signal_accept",
    "psx_lobby_set_bios_offer",
    "psx_lobby_set_memcard_offer",
    "psx_lobby_automatch_refuse_local",
    "psx_lobby_seat_swap_clear",
    "psx_lobby_chat_clear",
    "psx_lobby_set_last_error",
    "psx_lobby_clear_launch_pending",
    "psx_netplay_rb_bind",
    "psx_netplay_rb_start",
    "psx_netplay_rb_shutdown",
    "psx_netplay_rb_cold_reset",
    "psx_netplay_rb_poll",
    "psx_netplay_rb_flush_resume",
    "psx_netplay_rb_request_snap",
    "psx_netplay_rb_clear_fmv_desync_hold",
    "psx_netplay_rb_request_post_fmv_heal_kf",
    "psx_netplay_rb_poll_replay_stall",
    "psx_netplay_rb_pump",
    "psx_netplay_rb_boot_dig0_note_local",
    "psx_netplay_rb_boot_dig0_note_peer",
    "psx_netplay_rb_tip_hold_block_quiet",
    "psx_netplay_rb_finish_frame",
    "psx_netplay_rb_ownership_step",
    "np_sched_bind",
    "np_sched_reset_session",
    "np_sched_wire_for_sim",
    "np_sched_sync_delay_from_session",
    "np_sched_note_remote_hit",
    "np_sched_post_admit",
    "np_sched_set_admit_stall",
    "np_sched_clear_admit_stall",
    "np_sched_note_mispredict",
    "np_sched_note_episode_boundary",
    "psx_netplay_timesync_on_episode_boundary",
    "np_sched_arm_absurd_invent_catchup",
};

struct IntAnswer {
    const char* name;
    int value;
};

struct TextAnswer {
    const char* name;
    const char* value;
};

TEST(NetplayInterface, EveryOperationAnswersAsAnInactiveSystem) {
    // Twice: calling any of them changes nothing the others answer.
    for (int round = 0; round < 2; ++round) {
        // Those that do nothing run first: none of them may start anything the queries see.
            psx_netplay_diag_tick();
            psx_netplay_present_local_view();
            psx_netplay_local_view_clear();
            psx_netplay_ice_stash_discard();
            psx_netplay_shutdown();
            psx_netplay_cold_reset();
            psx_netplay_stage_local(nullptr);
            psx_netplay_pad_trace_dev();
            psx_netplay_on_rb_snap_loaded();
            psx_netplay_hc_fork_recovery_restart();
            psx_netplay_hc_fork_recovery_clear();
            psx_netplay_cd_bisect_arm(0);
            psx_netplay_touch_peer_liveness();
            psx_netplay_bind_guest_saves();
            psx_netplay_pump();
            psx_netplay_finish_frame();
            psx_netplay_catchup_consume_frame();
            psx_netplay_wait_recv(1);
            psx_netplay_bind_cpu(nullptr);
            psx_netplay_poll_snap(nullptr, 0);
            psx_lobby_disconnect();
            psx_lobby_set_display_name("");
            psx_lobby_pump();
            psx_lobby_request_list();
            psx_lobby_set_game_identity("", "");
            psx_lobby_set_disc_fp("");
            psx_lobby_set_max_slots(0);
            psx_lobby_set_relay_host_pref(0);
            psx_lobby_host_relay_release_port();
            psx_lobby_set_relay_via_ice_pref(0);
            psx_lobby_ice_discard();
            psx_lobby_ice_destroy_agent();
            psx_lobby_set_allow_spectators(0);
            psx_lobby_set_mod_offer("");
            psx_lobby_mod_xfer_cancel();
            psx_lobby_set_local_match_caps(nullptr);
            psx_lobby_resume_waiting_room_rtt();
            psx_lobby_clear_signals();
            psx_lobby_set_ice_signal_accept(0);
            psx_lobby_set_bios_offer(0);
            psx_lobby_set_memcard_offer(0);
            psx_lobby_automatch_refuse_local();
            psx_lobby_seat_swap_clear();
            psx_lobby_chat_clear();
            psx_lobby_set_last_error("");
            psx_lobby_clear_launch_pending();
            psx_netplay_rb_bind(0);
            psx_netplay_rb_start();
            psx_netplay_rb_shutdown();
            psx_netplay_rb_cold_reset();
            psx_netplay_rb_poll();
            psx_netplay_rb_flush_resume();
            psx_netplay_rb_request_snap();
            psx_netplay_rb_clear_fmv_desync_hold();
            psx_netplay_rb_request_post_fmv_heal_kf();
            psx_netplay_rb_poll_replay_stall();
            psx_netplay_rb_pump();
            psx_netplay_rb_boot_dig0_note_local();
            psx_netplay_rb_boot_dig0_note_peer();
            psx_netplay_rb_tip_hold_block_quiet();
            psx_netplay_rb_finish_frame();
            psx_netplay_rb_ownership_step();
            np_sched_bind(0);
            np_sched_reset_session();
            np_sched_wire_for_sim();
            np_sched_sync_delay_from_session();
            np_sched_note_remote_hit();
            np_sched_post_admit();
            np_sched_set_admit_stall(0);
            np_sched_clear_admit_stall();
            np_sched_note_mispredict();
            np_sched_note_episode_boundary();
            psx_netplay_timesync_on_episode_boundary();
            np_sched_arm_absurd_invent_catchup();
        const IntAnswer zeros[] = {
                {"psx_netplay_peer_seats", psx_netplay_peer_seats()},
                {"psx_netplay_active", psx_netplay_active()},
                {"psx_netplay_is_resimulating", psx_netplay_is_resimulating()},
                {"psx_netplay_is_running", psx_netplay_is_running()},
                {"psx_netplay_ice_failed", psx_netplay_ice_failed()},
                {"psx_netplay_is_spectator", psx_netplay_is_spectator()},
                {"psx_netplay_host_spectates", psx_netplay_host_spectates()},
                {"psx_netplay_input_player", psx_netplay_input_player()},
                {"psx_netplay_sim_tick", psx_netplay_sim_tick()},
                {"psx_netplay_content_note", psx_netplay_content_note()},
                {"psx_netplay_seat_count", psx_netplay_seat_count()},
                {"psx_netplay_sim_pad", psx_netplay_sim_pad(0, nullptr)},
                {"psx_netplay_local_view_shed", psx_netplay_local_view_shed()},
                {"psx_netplay_local_view", psx_netplay_local_view(nullptr, nullptr, nullptr, nullptr)},
                {"psx_netplay_ice_stash_from_lobby", psx_netplay_ice_stash_from_lobby()},
                {"psx_netplay_ice_stash_held", psx_netplay_ice_stash_held()},
                {"psx_netplay_cd_bisect_active", psx_netplay_cd_bisect_active()},
                {"psx_netplay_needs_local_sample", psx_netplay_needs_local_sample()},
                {"psx_netplay_input_desync", psx_netplay_input_desync(nullptr, nullptr, nullptr)},
                {"psx_netplay_peer_disconnected", psx_netplay_peer_disconnected()},
                {"psx_netplay_is_host", psx_netplay_is_host()},
                {"psx_netplay_request_save", psx_netplay_request_save(0)},
                {"psx_netplay_request_load", psx_netplay_request_load(0)},
                {"psx_netplay_in_load_barrier", psx_netplay_in_load_barrier()},
                {"psx_netplay_consume_load_apply_failed", psx_netplay_consume_load_apply_failed()},
                {"psx_netplay_remote_lead", psx_netplay_remote_lead()},
                {"psx_netplay_catchup_budget", psx_netplay_catchup_budget()},
                {"psx_netplay_resolved_through", psx_netplay_resolved_through()},
                {"psx_netplay_hash_confirm_through", psx_netplay_hash_confirm_through()},
                {"psx_netplay_rollback_mode", psx_netplay_rollback_mode()},
                {"psx_lobby_connected", psx_lobby_connected()},
                {"psx_lobby_connecting", psx_lobby_connecting()},
                {"psx_lobby_list_count", psx_lobby_list_count()},
                {"psx_lobby_list_get", psx_lobby_list_get(0, nullptr)},
                {"psx_lobby_online_count", psx_lobby_online_count()},
                {"psx_lobby_online_get", psx_lobby_online_get(0, nullptr)},
                {"psx_lobby_relay_host_pref", psx_lobby_relay_host_pref()},
                {"psx_lobby_host_relay_status", psx_lobby_host_relay_status()},
                {"psx_lobby_relay_via_ice_pref", psx_lobby_relay_via_ice_pref()},
                {"psx_lobby_ice_available", psx_lobby_ice_available()},
                {"psx_lobby_host_ice_status", psx_lobby_host_ice_status()},
                {"psx_lobby_ice_take_guest_agent", psx_lobby_ice_take_guest_agent()},
                {"psx_lobby_allow_spectators_pref", psx_lobby_allow_spectators_pref()},
                {"psx_lobby_allow_spectators", psx_lobby_allow_spectators()},
                {"psx_lobby_max_spectators", psx_lobby_max_spectators()},
                {"psx_lobby_spectator_count", psx_lobby_spectator_count()},
                {"psx_lobby_local_is_spectator", psx_lobby_local_is_spectator()},
                {"psx_lobby_in_lobby", psx_lobby_in_lobby()},
                {"psx_lobby_is_host", psx_lobby_is_host()},
                {"psx_lobby_need_mods_count", psx_lobby_need_mods_count()},
                {"psx_lobby_need_mods_get", psx_lobby_need_mods_get(0, nullptr)},
                {"psx_lobby_need_mods_can_transfer", psx_lobby_need_mods_can_transfer()},
                {"psx_lobby_encode_match_caps", psx_lobby_encode_match_caps()},
                {"psx_lobby_decode_match_caps", psx_lobby_decode_match_caps()},
                {"psx_lobby_member_count", psx_lobby_member_count()},
                {"psx_lobby_member_get", psx_lobby_member_get(0, nullptr)},
                {"psx_lobby_server_chat_count", psx_lobby_server_chat_count()},
                {"psx_lobby_server_chat_get", psx_lobby_server_chat_get(0, nullptr)},
                {"psx_lobby_member_is_host", psx_lobby_member_is_host(0)},
                {"psx_lobby_poll_signal", psx_lobby_poll_signal()},
                {"psx_lobby_local_ready", psx_lobby_local_ready()},
                {"psx_lobby_all_ready", psx_lobby_all_ready()},
                {"psx_lobby_automatch_available", psx_lobby_automatch_available()},
                {"psx_lobby_automatch_ruleset_count", psx_lobby_automatch_ruleset_count()},
                {"psx_lobby_automatch_ruleset_get", psx_lobby_automatch_ruleset_get(0, nullptr)},
                {"psx_lobby_automatch_state", psx_lobby_automatch_state()},
                {"psx_lobby_automatch_queued_secs", psx_lobby_automatch_queued_secs()},
                {"psx_lobby_automatch_pool", psx_lobby_automatch_pool()},
                {"psx_lobby_automatch_found_get", psx_lobby_automatch_found_get(0, nullptr)},
                {"psx_lobby_automatch_room", psx_lobby_automatch_room()},
                {"psx_lobby_seat_swap_incoming", psx_lobby_seat_swap_incoming()},
                {"psx_lobby_seat_swap_outgoing", psx_lobby_seat_swap_outgoing()},
                {"psx_lobby_chat_count", psx_lobby_chat_count()},
                {"psx_lobby_chat_get", psx_lobby_chat_get(0, nullptr)},
                {"psx_lobby_handoff_active", psx_lobby_handoff_active()},
                {"psx_lobby_launch_pending", psx_lobby_launch_pending()},
                {"psx_netplay_rb_top_level_resume_active", psx_netplay_rb_top_level_resume_active()},
                {"psx_netplay_rb_recover_null_pc", psx_netplay_rb_recover_null_pc(nullptr, nullptr)},
                {"psx_netplay_rb_begin_rewind", psx_netplay_rb_begin_rewind()},
                {"psx_netplay_rb_tip_extend", psx_netplay_rb_tip_extend()},
                {"psx_netplay_rb_rewind_suppressed", psx_netplay_rb_rewind_suppressed()},
                {"psx_netplay_rb_fmv_defer_rewind", psx_netplay_rb_fmv_defer_rewind()},
                {"psx_netplay_rb_fmv_media_active", psx_netplay_rb_fmv_media_active()},
                {"psx_netplay_rb_lockstep_no_invent", psx_netplay_rb_lockstep_no_invent()},
                {"psx_netplay_rb_fmv_settle_active", psx_netplay_rb_fmv_settle_active()},
                {"psx_netplay_rb_fmv_desync_hold", psx_netplay_rb_fmv_desync_hold()},
                {"psx_netplay_rb_post_fmv_heal_eligible", psx_netplay_rb_post_fmv_heal_eligible()},
                {"psx_netplay_rb_fmv_episode_unsafe", psx_netplay_rb_fmv_episode_unsafe()},
                {"psx_netplay_rb_media_kf_probe_match", psx_netplay_rb_media_kf_probe_match()},
                {"psx_netplay_rb_media_kf_on_ready", psx_netplay_rb_media_kf_on_ready()},
                {"psx_netplay_rb_media_kf_busy", psx_netplay_rb_media_kf_busy()},
                {"psx_netplay_rb_take_promote_sweep", psx_netplay_rb_take_promote_sweep()},
                {"psx_netplay_rb_fmv_unlock_grace_active", psx_netplay_rb_fmv_unlock_grace_active()},
                {"psx_netplay_rb_boot_dig0_gate", psx_netplay_rb_boot_dig0_gate()},
                {"psx_netplay_rb_boot_dig0_mismatch_since_ms", psx_netplay_rb_boot_dig0_mismatch_since_ms()},
                {"psx_netplay_rb_active", psx_netplay_rb_active()},
                {"psx_netplay_rb_is_resimulating", psx_netplay_rb_is_resimulating()},
                {"psx_netplay_rb_tip_holding", psx_netplay_rb_tip_holding()},
                {"psx_netplay_rb_episode_target", psx_netplay_rb_episode_target()},
                {"psx_netplay_rb_tip_hold_invent_slack", psx_netplay_rb_tip_hold_invent_slack()},
                {"psx_netplay_rb_tip_hold_rereplay_pending", psx_netplay_rb_tip_hold_rereplay_pending()},
                {"psx_netplay_rb_tip_hold_rereplay_from", psx_netplay_rb_tip_hold_rereplay_from()},
                {"psx_netplay_rb_tip_runway", psx_netplay_rb_tip_runway()},
                {"psx_netplay_rb_ignore_peer_frame_commit", psx_netplay_rb_ignore_peer_frame_commit()},
                {"psx_netplay_rb_abort_resim_core_mismatch", psx_netplay_rb_abort_resim_core_mismatch()},
                {"psx_netplay_rb_load_pending", psx_netplay_rb_load_pending()},
                {"psx_netplay_rb_baseline_fork_cap", psx_netplay_rb_baseline_fork_cap()},
                {"psx_netplay_rb_try_admit", psx_netplay_rb_try_admit()},
                {"psx_netplay_rb_confirmed_frontier", psx_netplay_rb_confirmed_frontier()},
                {"psx_netplay_rb_confirmed_remaining", psx_netplay_rb_confirmed_remaining()},
                {"psx_netplay_rb_episode_count", psx_netplay_rb_episode_count()},
                {"psx_netplay_rb_take_replay_ticks", psx_netplay_rb_take_replay_ticks()},
                {"psx_netplay_rb_replay_ticks_total", psx_netplay_rb_replay_ticks_total()},
                {"psx_netplay_rb_phase", psx_netplay_rb_phase()},
                {"psx_netplay_rb_snap_count", psx_netplay_rb_snap_count()},
                {"psx_netplay_rb_sticky_bb_pc", psx_netplay_rb_sticky_bb_pc()},
                {"psx_netplay_rb_rtt_estimate_ms", psx_netplay_rb_rtt_estimate_ms()},
                {"np_sched_pre_admit", np_sched_pre_admit()},
        };
        for (const IntAnswer& a : zeros) EXPECT_EQ(a.value, 0) << a.name;
        const IntAnswer refusals[] = {
                {"psx_netplay_local_slot", psx_netplay_local_slot()},
                {"psx_netplay_local_port", psx_netplay_local_port()},
                {"psx_netplay_start", psx_netplay_start()},
                {"psx_lobby_connect", psx_lobby_connect("")},
                {"psx_lobby_create", psx_lobby_create("")},
                {"psx_lobby_join", psx_lobby_join("")},
                {"psx_lobby_leave", psx_lobby_leave()},
                {"psx_lobby_ice_take_hub", psx_lobby_ice_take_hub()},
                {"psx_lobby_kick", psx_lobby_kick("")},
                {"psx_lobby_spectator_slot", psx_lobby_spectator_slot()},
                {"psx_lobby_local_wire_slot", psx_lobby_local_wire_slot()},
                {"psx_lobby_move_member", psx_lobby_move_member("", 0)},
                {"psx_lobby_mod_xfer_start", psx_lobby_mod_xfer_start("")},
                {"psx_lobby_mod_xfer_progress", psx_lobby_mod_xfer_progress()},
                {"psx_lobby_set_match_caps", psx_lobby_set_match_caps(nullptr)},
                {"psx_lobby_member_latency_ms", psx_lobby_member_latency_ms(0)},
                {"psx_lobby_send_server_chat", psx_lobby_send_server_chat("")},
                {"psx_lobby_send_signal", psx_lobby_send_signal("")},
                {"psx_lobby_request_turn_credentials", psx_lobby_request_turn_credentials()},
                {"psx_lobby_set_ready", psx_lobby_set_ready(0)},
                {"psx_lobby_send_chat", psx_lobby_send_chat("")},
                {"psx_lobby_report_chat", psx_lobby_report_chat("")},
                {"psx_lobby_set_blocks", psx_lobby_set_blocks("")},
                {"psx_lobby_automatch_request_rulesets", psx_lobby_automatch_request_rulesets()},
                {"psx_lobby_automatch_queue", psx_lobby_automatch_queue("")},
                {"psx_lobby_automatch_cancel", psx_lobby_automatch_cancel(0)},
                {"psx_lobby_automatch_accept", psx_lobby_automatch_accept("")},
                {"psx_lobby_seat_move_self", psx_lobby_seat_move_self(0)},
                {"psx_lobby_seat_swap_request", psx_lobby_seat_swap_request("")},
                {"psx_lobby_seat_swap_respond", psx_lobby_seat_swap_respond(0)},
                {"psx_lobby_request_start", psx_lobby_request_start()},
                {"psx_lobby_ready_message", psx_lobby_ready_message("")},
                {"psx_lobby_start_message", psx_lobby_start_message("")},
        };
        for (const IntAnswer& a : refusals) EXPECT_EQ(a.value, -1) << a.name;
        const TextAnswer texts[] = {
                {"psx_lobby_display_name", psx_lobby_display_name()},
                {"psx_lobby_player_id", psx_lobby_player_id()},
                {"psx_lobby_disc_fp", psx_lobby_disc_fp()},
                {"psx_lobby_ice_launch_error", psx_lobby_ice_launch_error()},
                {"psx_lobby_host_player_id", psx_lobby_host_player_id()},
                {"psx_lobby_automatch_error", psx_lobby_automatch_error()},
                {"np_sched_admit_stall_tag", np_sched_admit_stall_tag()},
        };
        for (const TextAnswer& a : texts) EXPECT_STREQ(a.value, "") << a.name;
    }
}

TEST(NetplayInterface, OperationsWithAParticularAnswer) {
    EXPECT_STREQ(psx_netplay_transport_name(), "none");
    EXPECT_EQ(psx_netplay_poll_admit(), 1);
    EXPECT_EQ(psx_netplay_input_delay(), 2);
    EXPECT_EQ(psx_netplay_running_liveness_timeout_ms(), 1500);
    uint16_t buttons = 0;
    EXPECT_EQ(psx_netplay_live_pad_buttons(&buttons), 0);
    EXPECT_EQ(buttons, 0xFFFF);
    EXPECT_EQ(psx_netplay_live_pad_buttons(nullptr), 0);
    char text[64];
    psx_netplay_link_diag(text, sizeof text);
    EXPECT_STREQ(text, "off");
    uint32_t tick = 9;
    int32_t lead = 9;
    psx_netplay_admit_wait_info(text, 3, &tick, &lead);
    EXPECT_STREQ(text, "of");
    EXPECT_EQ(tick, 0u);
    EXPECT_EQ(lead, 0);
    uint32_t first = 9, second = 9;
    EXPECT_EQ(psx_netplay_diag_snapshot(text, sizeof text, &first, &second), 0);
    EXPECT_STREQ(text, "off");
    EXPECT_EQ(first + second, 0u);
    int32_t view[4] = {9, 9, 9, 9};
    EXPECT_EQ(psx_netplay_local_view(&view[0], &view[1], &view[2], &view[3]), 0);
    EXPECT_EQ((std::vector<int32_t>(view, view + 4)), (std::vector<int32_t>{9, 9, 9, 9})) << "nothing written";
    PsxNetplayTimingStats timing{7, 1.0, 2.0, 3};
    EXPECT_EQ(psx_netplay_timing_stats(&timing), 0);
    EXPECT_EQ(timing.frames + timing.replayed_frames, 0u);
    EXPECT_EQ(timing.guest_ms + timing.admit_ms, 0.0);
    psx_netplay_timing_stats_clear();
    CPUState cpu;
    std::memset(&cpu, 0x5A, sizeof cpu);
    CPUState copy;
    std::memset(&copy, 0, sizeof copy);
    psx_netplay_rb_cpu_for_present_digest(&copy, &cpu);
    EXPECT_EQ(copy.pc, 0u);
    copy.pc = cpu.pc;
    EXPECT_EQ(std::memcmp(&copy, &cpu, sizeof cpu), 0);
    psx_netplay_rb_cpu_for_present_digest(nullptr, &cpu);
    psx_netplay_rb_cpu_for_present_digest(&copy, nullptr);
    EXPECT_EQ(np_sched_real_delay_enabled(), 1);
    EXPECT_EQ(np_sched_on_remote_miss(5, text, sizeof text), 1);
    EXPECT_STREQ(text, "stub");
    EXPECT_STREQ(psx_lobby_game_version(), "0.1.1");
    EXPECT_EQ(psx_lobby_spectator_slot_base(), 64);
    EXPECT_EQ(psx_lobby_seat_valid(-1), 0);
    EXPECT_EQ(psx_lobby_seat_valid(0), 1);
    EXPECT_EQ(psx_lobby_seat_valid(7), 1);
    EXPECT_EQ(psx_lobby_seat_valid(8), 0);
    char token[9];
    std::memset(token, 'x', sizeof token);
    uint32_t crc = 5;
    char error[16] = "junk";
    EXPECT_EQ(psx_lobby_settle_session_bios(token, 8, &crc, error, sizeof error), -1);
    EXPECT_EQ(token[0], 'x') << "nothing written";
    EXPECT_EQ(crc, 5u);
    EXPECT_EQ(psx_lobby_settle_session_bios(nullptr, 9, &crc, error, sizeof error), -1);
    EXPECT_EQ(psx_lobby_settle_session_bios(token, 9, &crc, error, sizeof error), 0);
    EXPECT_STREQ(token, "openbios");
    EXPECT_EQ(crc, 0u);
    EXPECT_STREQ(error, "");
    EXPECT_EQ(psx_lobby_replay_room("room", text, sizeof text), -1);
    EXPECT_STREQ(text, "this build has no lobby client");
    std::strcpy(text, "junk");
    EXPECT_EQ(psx_lobby_ingest_record("{}", text, sizeof text), -1);
    EXPECT_STREQ(text, "this build has no lobby client");
    std::strcpy(text, "junk");
    EXPECT_EQ(psx_lobby_mod_xfer_failed(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "junk");
    EXPECT_EQ(psx_lobby_json_str("{\"a\":\"b\"}", "a", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST(NetplayInterface, RecordsStayAllZero) {
    const struct {
        const void* record;
        size_t size;
    } records[] = {
        {psx_lobby_join_info(), sizeof(ZorvLauncherCNetplayLaunch)},
        {psx_lobby_match_caps(), sizeof(PsxLobbyMatchCaps)},
        {psx_lobby_mod_offer(), sizeof(PsxLobbyModOffer)},
        {psx_lobby_turn_credentials(), 256},
        {psx_lobby_bios_offer(), 64},
        {psx_lobby_memcard_offer(), 64},
    };
    psx_lobby_set_local_match_caps(nullptr);
    psx_lobby_set_mod_offer("quarrel.hd");
    for (const auto& r : records) {
        ASSERT_NE(r.record, nullptr);
        const unsigned char* bytes = static_cast<const unsigned char*>(r.record);
        for (size_t i = 0; i < r.size; ++i) ASSERT_EQ(bytes[i], 0) << i;
    }
    EXPECT_EQ(psx_lobby_join_info(), psx_lobby_join_info());
}

TEST(NetplayInterface, EveryOperationIsAnExportedSymbolOfTheProgram) {
    const std::string command = std::string("nm --defined-only ") + PSXZORV_PROGRAM;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> text_symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char kind = 0;
        char name[400];
        if (std::sscanf(line, "%*s %c %399s", &kind, name) == 2 && (kind == 'T' || kind == 't')) {
            text_symbols.insert(name);
        }
    }
    ASSERT_EQ(pclose(pipe), 0);
    for (const char* name : kOperations) EXPECT_TRUE(text_symbols.count(name) == 1) << name;
}

}  // namespace

}  // namespace netplay_interface_test
