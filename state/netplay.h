// The netplay session, rollback engine, input-delay scheduler and lobby client as the rest of the
// program reaches them. There is no netplay library in this program: every operation answers as an
// inactive system does (no session ever starts, no rollback happens, the lobby never connects), so
// each netplay branch stays off. A build with a netplay library replaces these answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/input/pads/pad_capture.h"
#include "runtime/cpu_state.h"

extern "C" {

// The launcher's netplay launch, copied whole into the settings record; its first word is non-zero
// for a real launch.
struct ZorvLauncherCNetplayLaunch {
    int32_t active;
    uint8_t body[244];
};
static_assert(sizeof(ZorvLauncherCNetplayLaunch) == 248, "ZorvLauncherCNetplayLaunch is 248 bytes");

// One package a lobby host offers: NUL-terminated texts.
struct PsxLobbyModOffer {
    char package_id[96];
    char version[96];
    char features[392];  // comma-separated feature tokens; empty names every feature
};
static_assert(sizeof(PsxLobbyModOffer) == 584, "a lobby offer is 584 bytes");

enum { PSX_LOBBY_MAX_OFFERS = 16 };

// What the lobby agreed for a match; `valid` 0 means no lobby data.
struct PsxLobbyMatchCaps {
    int32_t valid;
    int32_t peer_width;
    int32_t peer_height;
    char plan_fp[72];
    int32_t offer_count;  // also the settings offer kind of title profiles: 0 none, 1 offered
    PsxLobbyModOffer offers[PSX_LOBBY_MAX_OFFERS];
};
static_assert(offsetof(PsxLobbyMatchCaps, plan_fp) == 12);
static_assert(offsetof(PsxLobbyMatchCaps, offer_count) == 84);
static_assert(offsetof(PsxLobbyMatchCaps, offers) == 88);

// Netplay frame timing since the last clear: frames counted, the guest's and the admission's time
// over them in ms, and how many of them were replayed.
struct PsxNetplayTimingStats {
    uint64_t frames;
    double guest_ms;
    double admit_ms;
    uint64_t replayed_frames;
};

// Operations with a particular answer.
// The local view rectangle of the display (any output may be null); 0 and nothing written: none.
int psx_netplay_local_view(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// This peer's port (0 or 1); -1: none.
int psx_netplay_local_port(void);
// All zero; 0: nothing counted.
int psx_netplay_timing_stats(PsxNetplayTimingStats* out);
void psx_netplay_timing_stats_clear(void);
const char* psx_netplay_transport_name(void);  // "none"
int psx_netplay_poll_admit(void);              // 1: the next frame is always admitted
int psx_netplay_input_delay(void);             // 2
int psx_netplay_running_liveness_timeout_ms(void);  // 1,500
// Writes 0xFFFF (all released) to `out` when given; 0.
int psx_netplay_live_pad_buttons(uint16_t* out);
// "off".
void psx_netplay_link_diag(char* buffer, size_t size);
// "off" (cut to size - 1), the tick and lead 0.
void psx_netplay_admit_wait_info(char* buffer, size_t size, uint32_t* tick, int32_t* lead);
// "off", both counts 0; 0.
int psx_netplay_diag_snapshot(char* buffer, size_t size, uint32_t* first, uint32_t* second);
// The whole CPU state with pc 0; nothing when either is missing.
void psx_netplay_rb_cpu_for_present_digest(CPUState* out, const CPUState* cpu);
int np_sched_real_delay_enabled(void);  // 1
// Tag "stub"; 1.
int np_sched_on_remote_miss(uint32_t tick, char* tag, size_t size);
const char* psx_lobby_game_version(void);  // "0.1.1"
int psx_lobby_spectator_slot_base(void);   // 64
// 1 for seats 0..7.
int psx_lobby_seat_valid(int seat);
// -1 when the token buffer is missing or under 9 bytes; else "openbios", CRC 0, empty error, 0.
int psx_lobby_settle_session_bios(char* token, size_t size, uint32_t* crc, char* error, size_t error_size);
// "this build has no lobby client"; -1.
int psx_lobby_replay_room(const char* room, char* buffer, size_t size);
int psx_lobby_ingest_record(const char* record, char* buffer, size_t size);
// An empty text; 0.
int psx_lobby_mod_xfer_failed(char* text, size_t size);
int psx_lobby_json_str(const char* json, const char* key, char* text, size_t size);

// Records of their own that stay all zero for the whole run.
const ZorvLauncherCNetplayLaunch* psx_lobby_join_info(void);
const PsxLobbyMatchCaps* psx_lobby_match_caps(void);
const void* psx_lobby_mod_offer(void);
const void* psx_lobby_turn_credentials(void);
const void* psx_lobby_bios_offer(void);
const void* psx_lobby_memcard_offer(void);

// Answer 0: false, none, nothing counted.
int psx_netplay_peer_seats(void);
int psx_netplay_active(void);
int psx_netplay_is_resimulating(void);
int psx_netplay_is_running(void);
int psx_netplay_ice_failed(void);
int psx_netplay_is_spectator(void);
int psx_netplay_host_spectates(void);
int psx_netplay_input_player(void);
int psx_netplay_sim_tick(void);
int psx_netplay_content_note(void);
int psx_netplay_seat_count(void);
int psx_netplay_sim_pad(int slot, PsxNetPad* out);
int psx_netplay_local_view_shed(void);
int psx_netplay_ice_stash_from_lobby(void);
int psx_netplay_ice_stash_held(void);
int psx_netplay_cd_bisect_active(void);
int psx_netplay_needs_local_sample(void);
// 1 when the peers' inputs diverged, with the tick and both sides' hashes; 0 leaves the outputs alone.
int psx_netplay_input_desync(uint32_t* tick, uint64_t* local_hash, uint64_t* remote_hash);
int psx_netplay_peer_disconnected(void);
int psx_netplay_is_host(void);
int psx_netplay_request_save(int value);
int psx_netplay_request_load(int value);
int psx_netplay_in_load_barrier(void);
int psx_netplay_consume_load_apply_failed(void);
int psx_netplay_remote_lead(void);
int psx_netplay_catchup_budget(void);
int psx_netplay_resolved_through(void);
int psx_netplay_hash_confirm_through(void);
int psx_netplay_rollback_mode(void);
int psx_lobby_connected(void);
int psx_lobby_connecting(void);
int psx_lobby_list_count(void);
int psx_lobby_list_get(int index, void* out);
int psx_lobby_online_count(void);
int psx_lobby_online_get(int index, void* out);
int psx_lobby_relay_host_pref(void);
int psx_lobby_host_relay_status(void);
int psx_lobby_relay_via_ice_pref(void);
int psx_lobby_ice_available(void);
int psx_lobby_host_ice_status(void);
int psx_lobby_ice_take_guest_agent(void);
int psx_lobby_allow_spectators_pref(void);
int psx_lobby_allow_spectators(void);
int psx_lobby_max_spectators(void);
int psx_lobby_spectator_count(void);
int psx_lobby_local_is_spectator(void);
int psx_lobby_in_lobby(void);
int psx_lobby_is_host(void);
int psx_lobby_need_mods_count(void);
int psx_lobby_need_mods_get(int index, void* out);
int psx_lobby_need_mods_can_transfer(void);
int psx_lobby_encode_match_caps(void);
int psx_lobby_decode_match_caps(void);
int psx_lobby_member_count(void);
int psx_lobby_member_get(int index, void* out);
int psx_lobby_server_chat_count(void);
int psx_lobby_server_chat_get(int index, void* out);
int psx_lobby_member_is_host(int value);
int psx_lobby_poll_signal(void);
int psx_lobby_local_ready(void);
int psx_lobby_all_ready(void);
int psx_lobby_automatch_available(void);
int psx_lobby_automatch_ruleset_count(void);
int psx_lobby_automatch_ruleset_get(int index, void* out);
int psx_lobby_automatch_state(void);
int psx_lobby_automatch_queued_secs(void);
int psx_lobby_automatch_pool(void);
int psx_lobby_automatch_found_get(int index, void* out);
int psx_lobby_automatch_room(void);
int psx_lobby_seat_swap_incoming(void);
int psx_lobby_seat_swap_outgoing(void);
int psx_lobby_chat_count(void);
int psx_lobby_chat_get(int index, void* out);
int psx_lobby_handoff_active(void);
int psx_lobby_launch_pending(void);
int psx_netplay_rb_top_level_resume_active(void);
// Rollback recovery of a PC lost to a null return: 1 with *pc set, 0 when none is found.
int psx_netplay_rb_recover_null_pc(CPUState* cpu, uint32_t* pc);
int psx_netplay_rb_begin_rewind(void);
int psx_netplay_rb_tip_extend(void);
int psx_netplay_rb_rewind_suppressed(void);
int psx_netplay_rb_fmv_defer_rewind(void);
int psx_netplay_rb_fmv_media_active(void);
int psx_netplay_rb_lockstep_no_invent(void);
int psx_netplay_rb_fmv_settle_active(void);
int psx_netplay_rb_fmv_desync_hold(void);
int psx_netplay_rb_post_fmv_heal_eligible(void);
int psx_netplay_rb_fmv_episode_unsafe(void);
int psx_netplay_rb_media_kf_probe_match(void);
int psx_netplay_rb_media_kf_on_ready(void);
int psx_netplay_rb_media_kf_busy(void);
int psx_netplay_rb_take_promote_sweep(void);
int psx_netplay_rb_fmv_unlock_grace_active(void);
int psx_netplay_rb_boot_dig0_gate(void);
int psx_netplay_rb_boot_dig0_mismatch_since_ms(void);
int psx_netplay_rb_active(void);
int psx_netplay_rb_is_resimulating(void);
int psx_netplay_rb_tip_holding(void);
int psx_netplay_rb_episode_target(void);
int psx_netplay_rb_tip_hold_invent_slack(void);
int psx_netplay_rb_tip_hold_rereplay_pending(void);
int psx_netplay_rb_tip_hold_rereplay_from(void);
int psx_netplay_rb_tip_runway(void);
int psx_netplay_rb_ignore_peer_frame_commit(void);
int psx_netplay_rb_abort_resim_core_mismatch(void);
int psx_netplay_rb_load_pending(void);
int psx_netplay_rb_baseline_fork_cap(void);
int psx_netplay_rb_try_admit(void);
int psx_netplay_rb_confirmed_frontier(void);
int psx_netplay_rb_confirmed_remaining(void);
int psx_netplay_rb_episode_count(void);
int psx_netplay_rb_take_replay_ticks(void);
int psx_netplay_rb_replay_ticks_total(void);
int psx_netplay_rb_phase(void);
int psx_netplay_rb_snap_count(void);
int psx_netplay_rb_sticky_bb_pc(void);
int psx_netplay_rb_rtt_estimate_ms(void);
int np_sched_pre_admit(void);

// Answer -1: refused, failed or no slot.
int psx_netplay_local_slot(void);
int psx_netplay_start(void);
int psx_lobby_connect(const char* text);
int psx_lobby_create(const char* text);
int psx_lobby_join(const char* text);
int psx_lobby_leave(void);
int psx_lobby_ice_take_hub(void);
int psx_lobby_kick(const char* player_id);
int psx_lobby_spectator_slot(void);
int psx_lobby_local_wire_slot(void);
int psx_lobby_move_member(const char* player_id, int seat);
int psx_lobby_mod_xfer_start(const char* text);
int psx_lobby_mod_xfer_progress(void);
int psx_lobby_set_match_caps(const PsxLobbyMatchCaps* caps);
int psx_lobby_member_latency_ms(int value);
int psx_lobby_send_server_chat(const char* text);
int psx_lobby_send_signal(const char* text);
int psx_lobby_request_turn_credentials(void);
int psx_lobby_set_ready(int value);
int psx_lobby_send_chat(const char* text);
int psx_lobby_report_chat(const char* text);
int psx_lobby_set_blocks(const char* text);
int psx_lobby_automatch_request_rulesets(void);
int psx_lobby_automatch_queue(const char* text);
int psx_lobby_automatch_cancel(int value);
int psx_lobby_automatch_accept(const char* text);
int psx_lobby_seat_move_self(int value);
int psx_lobby_seat_swap_request(const char* text);
int psx_lobby_seat_swap_respond(int value);
int psx_lobby_request_start(void);
int psx_lobby_ready_message(const char* text);
int psx_lobby_start_message(const char* text);

// Answer the empty text.
const char* psx_lobby_display_name(void);
const char* psx_lobby_player_id(void);
const char* psx_lobby_disc_fp(void);
const char* psx_lobby_ice_launch_error(void);
const char* psx_lobby_host_player_id(void);
const char* psx_lobby_automatch_error(void);
const char* np_sched_admit_stall_tag(void);

// Do nothing: no session to act on.
void psx_netplay_diag_tick(void);
void psx_netplay_present_local_view(void);
void psx_netplay_local_view_clear(void);
void psx_netplay_ice_stash_discard(void);
void psx_netplay_shutdown(void);
void psx_netplay_cold_reset(void);
void psx_netplay_stage_local(const PsxNetPad* pad);
void psx_netplay_pad_trace_dev(void);
void psx_netplay_on_rb_snap_loaded(void);
void psx_netplay_hc_fork_recovery_restart(void);
void psx_netplay_hc_fork_recovery_clear(void);
void psx_netplay_cd_bisect_arm(int value);
void psx_netplay_touch_peer_liveness(void);
void psx_netplay_bind_guest_saves(void);
void psx_netplay_pump(void);
void psx_netplay_finish_frame(void);
void psx_netplay_catchup_consume_frame(void);
void psx_netplay_wait_recv(int budget);
void psx_netplay_bind_cpu(CPUState* cpu);
// The rollback snapshot poll of every interrupt check, given the CPU and the check's PC.
void psx_netplay_poll_snap(CPUState* cpu, uint32_t pc);
void psx_lobby_disconnect(void);
void psx_lobby_set_display_name(const char* text);
void psx_lobby_pump(void);
void psx_lobby_request_list(void);
void psx_lobby_set_game_identity(const char* title, const char* version);
void psx_lobby_set_disc_fp(const char* text);
void psx_lobby_set_max_slots(int value);
void psx_lobby_set_relay_host_pref(int value);
void psx_lobby_host_relay_release_port(void);
void psx_lobby_set_relay_via_ice_pref(int value);
void psx_lobby_ice_discard(void);
void psx_lobby_ice_destroy_agent(void);
void psx_lobby_set_allow_spectators(int value);
void psx_lobby_set_mod_offer(const char* text);
void psx_lobby_mod_xfer_cancel(void);
void psx_lobby_set_local_match_caps(const PsxLobbyMatchCaps* caps);
void psx_lobby_resume_waiting_room_rtt(void);
void psx_lobby_clear_signals(void);
void psx_lobby_set_ice_signal_accept(int value);
void psx_lobby_set_bios_offer(int value);
void psx_lobby_set_memcard_offer(int value);
void psx_lobby_automatch_refuse_local(void);
void psx_lobby_seat_swap_clear(void);
void psx_lobby_chat_clear(void);
void psx_lobby_set_last_error(const char* text);
void psx_lobby_clear_launch_pending(void);
void psx_netplay_rb_bind(int value);
void psx_netplay_rb_start(void);
void psx_netplay_rb_shutdown(void);
void psx_netplay_rb_cold_reset(void);
void psx_netplay_rb_poll(void);
void psx_netplay_rb_flush_resume(void);
void psx_netplay_rb_request_snap(void);
void psx_netplay_rb_clear_fmv_desync_hold(void);
void psx_netplay_rb_request_post_fmv_heal_kf(void);
void psx_netplay_rb_poll_replay_stall(void);
void psx_netplay_rb_pump(void);
void psx_netplay_rb_boot_dig0_note_local(void);
void psx_netplay_rb_boot_dig0_note_peer(void);
void psx_netplay_rb_tip_hold_block_quiet(void);
void psx_netplay_rb_finish_frame(void);
void psx_netplay_rb_ownership_step(void);
void np_sched_bind(int value);
void np_sched_reset_session(void);
void np_sched_wire_for_sim(void);
void np_sched_sync_delay_from_session(void);
void np_sched_note_remote_hit(void);
void np_sched_post_admit(void);
void np_sched_set_admit_stall(int value);
void np_sched_clear_admit_stall(void);
void np_sched_note_mispredict(void);
void np_sched_note_episode_boundary(void);
void psx_netplay_timesync_on_episode_boundary(void);
void np_sched_arm_absurd_invent_catchup(void);

// Tests only: what psx_netplay_active answers, to exercise the code that leaves a session.
void psx_netplay_set_active_for_test(int active);
// Tests only: what a session answers, to exercise the code that runs during one; null goes back to
// no session (all zero, no local port).
struct PsxNetplayTestSession {
    int32_t active;
    int32_t resimulating;
    int32_t holding_tip;
    int32_t sim_tick;
    int32_t local_port;
    int32_t fmv_media_active;
    int32_t confirmed_remaining;
    int32_t episode_target;
    int32_t local_view;  // 1: the rectangle below is the local view
    int32_t view_x, view_y, view_width, view_height;
    PsxNetplayTimingStats timing;
    uint32_t sticky_bb_pc;  // what psx_netplay_rb_sticky_bb_pc answers
    int32_t needs_local_sample;  // what psx_netplay_needs_local_sample answers
    PsxNetPad staged;            // the last pad psx_netplay_stage_local was given
};
void psx_netplay_set_session_for_test(const PsxNetplayTestSession* session);
// The session as it stands now, with what the layer was given since (tests).
PsxNetplayTestSession psx_netplay_session_for_test(void);
// 1 while a return to the lobby is pending; 0: no session.
int psx_netplay_lobby_return_pending(void);

}  // extern "C"
