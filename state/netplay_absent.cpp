// No netplay library in this program: every session, rollback, scheduler and lobby operation
// answers as an inactive system does.
#include "state/netplay.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr PsxNetplayTestSession kNoSession = {0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0, {}};
PsxNetplayTestSession s_test = kNoSession;

const ZorvLauncherCNetplayLaunch s_join_info = {};
const PsxLobbyMatchCaps s_match_caps = {};
const unsigned char s_mod_offer[sizeof(PsxLobbyModOffer)] = {};
const unsigned char s_turn_credentials[256] = {};
const unsigned char s_bios_offer[64] = {};
const unsigned char s_memcard_offer[64] = {};

void put(char* buffer, size_t size, const char* text) {
    if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%s", text);
}

}  // namespace

extern "C" const char* psx_netplay_transport_name(void) { return "none"; }
extern "C" int psx_netplay_poll_admit(void) { return 1; }
extern "C" int psx_netplay_input_delay(void) { return 2; }
extern "C" int psx_netplay_running_liveness_timeout_ms(void) { return 1500; }

extern "C" int psx_netplay_live_pad_buttons(uint16_t* out) {
    if (out != nullptr) *out = 0xFFFF;
    return 0;
}

extern "C" void psx_netplay_link_diag(char* buffer, size_t size) { put(buffer, size, "off"); }

extern "C" void psx_netplay_admit_wait_info(char* buffer, size_t size, uint32_t* tick, int32_t* lead) {
    put(buffer, size, "off");
    if (tick != nullptr) *tick = 0;
    if (lead != nullptr) *lead = 0;
}

extern "C" int psx_netplay_diag_snapshot(char* buffer, size_t size, uint32_t* first, uint32_t* second) {
    put(buffer, size, "off");
    if (first != nullptr) *first = 0;
    if (second != nullptr) *second = 0;
    return 0;
}

extern "C" void psx_netplay_rb_cpu_for_present_digest(CPUState* out, const CPUState* cpu) {
    if (out == nullptr || cpu == nullptr) return;
    std::memcpy(out, cpu, sizeof *out);
    out->pc = 0;
}

extern "C" int np_sched_real_delay_enabled(void) { return 1; }

extern "C" int np_sched_on_remote_miss(uint32_t, char* tag, size_t size) {
    put(tag, size, "stub");
    return 1;
}

extern "C" const char* psx_lobby_game_version(void) { return "0.1.1"; }
extern "C" int psx_lobby_spectator_slot_base(void) { return 64; }
extern "C" int psx_lobby_seat_valid(int seat) { return seat >= 0 && seat <= 7 ? 1 : 0; }

extern "C" int psx_lobby_settle_session_bios(char* token, size_t size, uint32_t* crc, char* error,
                                             size_t error_size) {
    if (token == nullptr || size < 9) return -1;
    put(token, size, "openbios");
    if (crc != nullptr) *crc = 0;
    put(error, error_size, "");
    return 0;
}

extern "C" int psx_lobby_replay_room(const char*, char* buffer, size_t size) {
    put(buffer, size, "this build has no lobby client");
    return -1;
}

extern "C" int psx_lobby_ingest_record(const char*, char* buffer, size_t size) {
    put(buffer, size, "this build has no lobby client");
    return -1;
}

extern "C" int psx_lobby_mod_xfer_failed(char* text, size_t size) {
    put(text, size, "");
    return 0;
}

extern "C" int psx_lobby_json_str(const char*, const char*, char* text, size_t size) {
    put(text, size, "");
    return 0;
}

extern "C" const ZorvLauncherCNetplayLaunch* psx_lobby_join_info(void) { return &s_join_info; }
extern "C" const PsxLobbyMatchCaps* psx_lobby_match_caps(void) { return &s_match_caps; }
extern "C" const void* psx_lobby_mod_offer(void) { return s_mod_offer; }
extern "C" const void* psx_lobby_turn_credentials(void) { return s_turn_credentials; }
extern "C" const void* psx_lobby_bios_offer(void) { return s_bios_offer; }
extern "C" const void* psx_lobby_memcard_offer(void) { return s_memcard_offer; }

extern "C" int psx_netplay_peer_seats(void) { return 0; }
extern "C" int psx_netplay_active(void) { return s_test.active; }
extern "C" int psx_netplay_is_resimulating(void) { return s_test.resimulating; }
extern "C" int psx_netplay_is_running(void) { return 0; }
extern "C" int psx_netplay_ice_failed(void) { return 0; }
extern "C" int psx_netplay_is_spectator(void) { return 0; }
extern "C" int psx_netplay_host_spectates(void) { return 0; }
extern "C" int psx_netplay_input_player(void) { return 0; }
extern "C" int psx_netplay_sim_tick(void) { return s_test.sim_tick; }
extern "C" int psx_netplay_content_note(void) { return 0; }
extern "C" int psx_netplay_seat_count(void) { return 0; }
extern "C" int psx_netplay_sim_pad(int, PsxNetPad*) { return 0; }
extern "C" int psx_netplay_local_view_shed(void) { return 0; }
extern "C" int psx_netplay_local_view(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (!s_test.local_view) return 0;
    if (x) *x = s_test.view_x;
    if (y) *y = s_test.view_y;
    if (width) *width = s_test.view_width;
    if (height) *height = s_test.view_height;
    return 1;
}
extern "C" int psx_netplay_timing_stats(PsxNetplayTimingStats* out) {
    if (out) *out = s_test.timing;
    return s_test.timing.frames != 0 ? 1 : 0;
}
extern "C" void psx_netplay_timing_stats_clear(void) { s_test.timing = PsxNetplayTimingStats{}; }
extern "C" int psx_netplay_ice_stash_from_lobby(void) { return 0; }
extern "C" int psx_netplay_ice_stash_held(void) { return 0; }
extern "C" int psx_netplay_cd_bisect_active(void) { return 0; }
extern "C" int psx_netplay_needs_local_sample(void) { return s_test.needs_local_sample; }
extern "C" int psx_netplay_input_desync(uint32_t*, uint64_t*, uint64_t*) { return 0; }
extern "C" int psx_netplay_peer_disconnected(void) { return 0; }
extern "C" int psx_netplay_is_host(void) { return 0; }
extern "C" int psx_netplay_request_save(int) { return 0; }
extern "C" int psx_netplay_request_load(int) { return 0; }
extern "C" int psx_netplay_in_load_barrier(void) { return 0; }
extern "C" int psx_netplay_consume_load_apply_failed(void) { return 0; }
extern "C" int psx_netplay_remote_lead(void) { return 0; }
extern "C" int psx_netplay_catchup_budget(void) { return 0; }
extern "C" int psx_netplay_resolved_through(void) { return 0; }
extern "C" int psx_netplay_hash_confirm_through(void) { return 0; }
extern "C" int psx_netplay_rollback_mode(void) { return 0; }
extern "C" int psx_lobby_connected(void) { return 0; }
extern "C" int psx_lobby_connecting(void) { return 0; }
extern "C" int psx_lobby_list_count(void) { return 0; }
extern "C" int psx_lobby_list_get(int, void*) { return 0; }
extern "C" int psx_lobby_online_count(void) { return 0; }
extern "C" int psx_lobby_online_get(int, void*) { return 0; }
extern "C" int psx_lobby_relay_host_pref(void) { return 0; }
extern "C" int psx_lobby_host_relay_status(void) { return 0; }
extern "C" int psx_lobby_relay_via_ice_pref(void) { return 0; }
extern "C" int psx_lobby_ice_available(void) { return 0; }
extern "C" int psx_lobby_host_ice_status(void) { return 0; }
extern "C" int psx_lobby_ice_take_guest_agent(void) { return 0; }
extern "C" int psx_lobby_allow_spectators_pref(void) { return 0; }
extern "C" int psx_lobby_allow_spectators(void) { return 0; }
extern "C" int psx_lobby_max_spectators(void) { return 0; }
extern "C" int psx_lobby_spectator_count(void) { return 0; }
extern "C" int psx_lobby_local_is_spectator(void) { return 0; }
extern "C" int psx_lobby_in_lobby(void) { return 0; }
extern "C" int psx_lobby_is_host(void) { return 0; }
extern "C" int psx_lobby_need_mods_count(void) { return 0; }
extern "C" int psx_lobby_need_mods_get(int, void*) { return 0; }
extern "C" int psx_lobby_need_mods_can_transfer(void) { return 0; }
extern "C" int psx_lobby_encode_match_caps(void) { return 0; }
extern "C" int psx_lobby_decode_match_caps(void) { return 0; }
extern "C" int psx_lobby_member_count(void) { return 0; }
extern "C" int psx_lobby_member_get(int, void*) { return 0; }
extern "C" int psx_lobby_server_chat_count(void) { return 0; }
extern "C" int psx_lobby_server_chat_get(int, void*) { return 0; }
extern "C" int psx_lobby_member_is_host(int) { return 0; }
extern "C" int psx_lobby_poll_signal(void) { return 0; }
extern "C" int psx_lobby_local_ready(void) { return 0; }
extern "C" int psx_lobby_all_ready(void) { return 0; }
extern "C" int psx_lobby_automatch_available(void) { return 0; }
extern "C" int psx_lobby_automatch_ruleset_count(void) { return 0; }
extern "C" int psx_lobby_automatch_ruleset_get(int, void*) { return 0; }
extern "C" int psx_lobby_automatch_state(void) { return 0; }
extern "C" int psx_lobby_automatch_queued_secs(void) { return 0; }
extern "C" int psx_lobby_automatch_pool(void) { return 0; }
extern "C" int psx_lobby_automatch_found_get(int, void*) { return 0; }
extern "C" int psx_lobby_automatch_room(void) { return 0; }
extern "C" int psx_lobby_seat_swap_incoming(void) { return 0; }
extern "C" int psx_lobby_seat_swap_outgoing(void) { return 0; }
extern "C" int psx_lobby_chat_count(void) { return 0; }
extern "C" int psx_lobby_chat_get(int, void*) { return 0; }
extern "C" int psx_lobby_handoff_active(void) { return 0; }
extern "C" int psx_lobby_launch_pending(void) { return 0; }
extern "C" int psx_netplay_rb_top_level_resume_active(void) { return 0; }
extern "C" int psx_netplay_rb_recover_null_pc(CPUState*, uint32_t*) { return 0; }
extern "C" int psx_netplay_rb_begin_rewind(void) { return 0; }
extern "C" int psx_netplay_rb_tip_extend(void) { return 0; }
extern "C" int psx_netplay_rb_rewind_suppressed(void) { return 0; }
extern "C" int psx_netplay_rb_fmv_defer_rewind(void) { return 0; }
extern "C" int psx_netplay_rb_fmv_media_active(void) { return s_test.fmv_media_active; }
extern "C" int psx_netplay_rb_lockstep_no_invent(void) { return 0; }
extern "C" int psx_netplay_rb_fmv_settle_active(void) { return 0; }
extern "C" int psx_netplay_rb_fmv_desync_hold(void) { return 0; }
extern "C" int psx_netplay_rb_post_fmv_heal_eligible(void) { return 0; }
extern "C" int psx_netplay_rb_fmv_episode_unsafe(void) { return 0; }
extern "C" int psx_netplay_rb_media_kf_probe_match(void) { return 0; }
extern "C" int psx_netplay_rb_media_kf_on_ready(void) { return 0; }
extern "C" int psx_netplay_rb_media_kf_busy(void) { return 0; }
extern "C" int psx_netplay_rb_take_promote_sweep(void) { return 0; }
extern "C" int psx_netplay_rb_fmv_unlock_grace_active(void) { return 0; }
extern "C" int psx_netplay_rb_boot_dig0_gate(void) { return 0; }
extern "C" int psx_netplay_rb_boot_dig0_mismatch_since_ms(void) { return 0; }
extern "C" int psx_netplay_rb_active(void) { return 0; }
extern "C" int psx_netplay_rb_is_resimulating(void) { return 0; }
extern "C" int psx_netplay_rb_tip_holding(void) { return s_test.holding_tip; }
extern "C" int psx_netplay_rb_episode_target(void) { return s_test.episode_target; }
extern "C" int psx_netplay_rb_tip_hold_invent_slack(void) { return 0; }
extern "C" int psx_netplay_rb_tip_hold_rereplay_pending(void) { return 0; }
extern "C" int psx_netplay_rb_tip_hold_rereplay_from(void) { return 0; }
extern "C" int psx_netplay_rb_tip_runway(void) { return 0; }
extern "C" int psx_netplay_rb_ignore_peer_frame_commit(void) { return 0; }
extern "C" int psx_netplay_rb_abort_resim_core_mismatch(void) { return 0; }
extern "C" int psx_netplay_rb_load_pending(void) { return 0; }
extern "C" int psx_netplay_rb_baseline_fork_cap(void) { return 0; }
extern "C" int psx_netplay_rb_try_admit(void) { return 0; }
extern "C" int psx_netplay_rb_confirmed_frontier(void) { return 0; }
extern "C" int psx_netplay_rb_confirmed_remaining(void) { return s_test.confirmed_remaining; }
extern "C" int psx_netplay_rb_episode_count(void) { return 0; }
extern "C" int psx_netplay_rb_take_replay_ticks(void) { return 0; }
extern "C" int psx_netplay_rb_replay_ticks_total(void) { return 0; }
extern "C" int psx_netplay_rb_phase(void) { return 0; }
extern "C" int psx_netplay_rb_snap_count(void) { return 0; }
extern "C" int psx_netplay_rb_sticky_bb_pc(void) { return int(s_test.sticky_bb_pc); }
extern "C" int psx_netplay_rb_rtt_estimate_ms(void) { return 0; }
extern "C" int np_sched_pre_admit(void) { return 0; }
extern "C" int psx_netplay_local_slot(void) { return -1; }
extern "C" int psx_netplay_local_port(void) { return s_test.local_port; }
extern "C" int psx_netplay_start(void) { return -1; }
extern "C" int psx_lobby_connect(const char*) { return -1; }
extern "C" int psx_lobby_create(const char*) { return -1; }
extern "C" int psx_lobby_join(const char*) { return -1; }
extern "C" int psx_lobby_leave(void) { return -1; }
extern "C" int psx_lobby_ice_take_hub(void) { return -1; }
extern "C" int psx_lobby_kick(const char*) { return -1; }
extern "C" int psx_lobby_spectator_slot(void) { return -1; }
extern "C" int psx_lobby_local_wire_slot(void) { return -1; }
extern "C" int psx_lobby_move_member(const char*, int) { return -1; }
extern "C" int psx_lobby_mod_xfer_start(const char*) { return -1; }
extern "C" int psx_lobby_mod_xfer_progress(void) { return -1; }
extern "C" int psx_lobby_set_match_caps(const PsxLobbyMatchCaps*) { return -1; }
extern "C" int psx_lobby_member_latency_ms(int) { return -1; }
extern "C" int psx_lobby_send_server_chat(const char*) { return -1; }
extern "C" int psx_lobby_send_signal(const char*) { return -1; }
extern "C" int psx_lobby_request_turn_credentials(void) { return -1; }
extern "C" int psx_lobby_set_ready(int) { return -1; }
extern "C" int psx_lobby_send_chat(const char*) { return -1; }
extern "C" int psx_lobby_report_chat(const char*) { return -1; }
extern "C" int psx_lobby_set_blocks(const char*) { return -1; }
extern "C" int psx_lobby_automatch_request_rulesets(void) { return -1; }
extern "C" int psx_lobby_automatch_queue(const char*) { return -1; }
extern "C" int psx_lobby_automatch_cancel(int) { return -1; }
extern "C" int psx_lobby_automatch_accept(const char*) { return -1; }
extern "C" int psx_lobby_seat_move_self(int) { return -1; }
extern "C" int psx_lobby_seat_swap_request(const char*) { return -1; }
extern "C" int psx_lobby_seat_swap_respond(int) { return -1; }
extern "C" int psx_lobby_request_start(void) { return -1; }
extern "C" int psx_lobby_ready_message(const char*) { return -1; }
extern "C" int psx_lobby_start_message(const char*) { return -1; }
extern "C" const char* psx_lobby_display_name(void) { return ""; }
extern "C" const char* psx_lobby_player_id(void) { return ""; }
extern "C" const char* psx_lobby_disc_fp(void) { return ""; }
extern "C" const char* psx_lobby_ice_launch_error(void) { return ""; }
extern "C" const char* psx_lobby_host_player_id(void) { return ""; }
extern "C" const char* psx_lobby_automatch_error(void) { return ""; }
extern "C" const char* np_sched_admit_stall_tag(void) { return ""; }
extern "C" void psx_netplay_diag_tick(void) {}
extern "C" void psx_netplay_present_local_view(void) {}
extern "C" void psx_netplay_local_view_clear(void) {}
extern "C" void psx_netplay_ice_stash_discard(void) {}
extern "C" void psx_netplay_shutdown(void) {}
extern "C" void psx_netplay_cold_reset(void) {}
extern "C" void psx_netplay_stage_local(const PsxNetPad* pad) {
    if (pad != nullptr) s_test.staged = *pad;
}
extern "C" void psx_netplay_pad_trace_dev(void) {}
extern "C" void psx_netplay_on_rb_snap_loaded(void) {}
extern "C" void psx_netplay_hc_fork_recovery_restart(void) {}
extern "C" void psx_netplay_hc_fork_recovery_clear(void) {}
extern "C" void psx_netplay_cd_bisect_arm(int) {}
extern "C" void psx_netplay_touch_peer_liveness(void) {}
extern "C" void psx_netplay_bind_guest_saves(void) {}
extern "C" void psx_netplay_pump(void) {}
extern "C" void psx_netplay_finish_frame(void) {}
extern "C" void psx_netplay_catchup_consume_frame(void) {}
extern "C" void psx_netplay_wait_recv(int) {}
extern "C" void psx_netplay_bind_cpu(CPUState*) {}
extern "C" void psx_netplay_poll_snap(CPUState*, uint32_t) {}
extern "C" void psx_lobby_disconnect(void) {}
extern "C" void psx_lobby_set_display_name(const char*) {}
extern "C" void psx_lobby_pump(void) {}
extern "C" void psx_lobby_request_list(void) {}
extern "C" void psx_lobby_set_game_identity(const char*, const char*) {}
extern "C" void psx_lobby_set_disc_fp(const char*) {}
extern "C" void psx_lobby_set_max_slots(int) {}
extern "C" void psx_lobby_set_relay_host_pref(int) {}
extern "C" void psx_lobby_host_relay_release_port(void) {}
extern "C" void psx_lobby_set_relay_via_ice_pref(int) {}
extern "C" void psx_lobby_ice_discard(void) {}
extern "C" void psx_lobby_ice_destroy_agent(void) {}
extern "C" void psx_lobby_set_allow_spectators(int) {}
extern "C" void psx_lobby_set_mod_offer(const char*) {}
extern "C" void psx_lobby_mod_xfer_cancel(void) {}
extern "C" void psx_lobby_set_local_match_caps(const PsxLobbyMatchCaps*) {}
extern "C" void psx_lobby_resume_waiting_room_rtt(void) {}
extern "C" void psx_lobby_clear_signals(void) {}
extern "C" void psx_lobby_set_ice_signal_accept(int) {}
extern "C" void psx_lobby_set_bios_offer(int) {}
extern "C" void psx_lobby_set_memcard_offer(int) {}
extern "C" void psx_lobby_automatch_refuse_local(void) {}
extern "C" void psx_lobby_seat_swap_clear(void) {}
extern "C" void psx_lobby_chat_clear(void) {}
extern "C" void psx_lobby_set_last_error(const char*) {}
extern "C" void psx_lobby_clear_launch_pending(void) {}
extern "C" void psx_netplay_rb_bind(int) {}
extern "C" void psx_netplay_rb_start(void) {}
extern "C" void psx_netplay_rb_shutdown(void) {}
extern "C" void psx_netplay_rb_cold_reset(void) {}
extern "C" void psx_netplay_rb_poll(void) {}
extern "C" void psx_netplay_rb_flush_resume(void) {}
extern "C" void psx_netplay_rb_request_snap(void) {}
extern "C" void psx_netplay_rb_clear_fmv_desync_hold(void) {}
extern "C" void psx_netplay_rb_request_post_fmv_heal_kf(void) {}
extern "C" void psx_netplay_rb_poll_replay_stall(void) {}
extern "C" void psx_netplay_rb_pump(void) {}
extern "C" void psx_netplay_rb_boot_dig0_note_local(void) {}
extern "C" void psx_netplay_rb_boot_dig0_note_peer(void) {}
extern "C" void psx_netplay_rb_tip_hold_block_quiet(void) {}
extern "C" void psx_netplay_rb_finish_frame(void) {}
extern "C" void psx_netplay_rb_ownership_step(void) {}
extern "C" void np_sched_bind(int) {}
extern "C" void np_sched_reset_session(void) {}
extern "C" void np_sched_wire_for_sim(void) {}
extern "C" void np_sched_sync_delay_from_session(void) {}
extern "C" void np_sched_note_remote_hit(void) {}
extern "C" void np_sched_post_admit(void) {}
extern "C" void np_sched_set_admit_stall(int) {}
extern "C" void np_sched_clear_admit_stall(void) {}
extern "C" void np_sched_note_mispredict(void) {}
extern "C" void np_sched_note_episode_boundary(void) {}
extern "C" void psx_netplay_timesync_on_episode_boundary(void) {}
extern "C" void np_sched_arm_absurd_invent_catchup(void) {}

extern "C" void psx_netplay_set_active_for_test(int active) { s_test.active = active != 0 ? 1 : 0; }
extern "C" void psx_netplay_set_session_for_test(const PsxNetplayTestSession* session) {
    s_test = session != nullptr ? *session : kNoSession;
}
extern "C" PsxNetplayTestSession psx_netplay_session_for_test(void) { return s_test; }
extern "C" int psx_netplay_lobby_return_pending(void) { return 0; }
