// Render pass, stereo and OpenXR commands: the render-pass and stereo statistics with the renderer's
// published record; no XR session runs here, so the XR records read as the layer keeps them.
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <string>
#include <system_error>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/output_folders.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/input/pads/mod_controller_source.h"
#include "gpu/opengl/render_passes/gl_openxr_entries.h"
#include "gpu/widescreen/views/ws_openxr.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/opengl/render_passes/gl_stereo_views.h"
#include "gpu/view_passes.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "gpu/widescreen/views/ws_stereo_pairs.h"
#include "runtime/interpreter/dispatcher.h"

namespace {

// Appends `"name":value` for each name of a space-separated list.
void members(std::string* text, const char* names, const char* value) {
    std::string list = names;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find(' ', at);
        if (end == std::string::npos) end = list.size();
        debug_text_append(text, ",\"%s\":%s", list.substr(at, end - at).c_str(), value);
        at = end + 1;
    }
}

std::string openxr_stats_text(int32_t id) {
    std::string text = debug_reply_head(id);
    PsxOpenXRStats stats{};
    psx_openxr_stats(&stats);
    debug_text_append(&text,
                      ",\"compiled\":%u,\"enabled\":%u,\"initialized\":%u,\"running\":%u,\"state\":%u,\"tracking\":%u,"
                      "\"frame_open\":%u,\"result\":%d,\"stage\":\"%s\",\"runtime\":\"%s\",\"last_failure\":\"%s\"",
                      stats.compiled, stats.enabled, stats.initialized, stats.running, stats.state, stats.tracking,
                      stats.frame_open, stats.result, stats.stage != nullptr ? stats.stage : "",
                      stats.runtime != nullptr ? stats.runtime : "",
                      stats.last_failure != nullptr ? stats.last_failure : "");
    members(&text,
            "last_failure_result view_flags waits submitted empty failures session_generation "
            "submitted_session_generation predicted_time",
            "0");
    text += ",\"ipd_m\":0.000000,\"origin_up_dot\":0.000000";
    members(&text, "origin_inversion_streak origin_ambiguous", "0");
    text += ",\"units_per_meter\":0.000000";
    members(&text,
            "gl_version min_gl_version max_gl_version swapchain_format submitted_layer quad_submitted "
            "submitted_source native_submitted submitted_native_frame",
            "0");
    members(&text, "quad_distance_m quad_width_m quad_height_m", "0.000000");
    members(&text, "losses submitted_surfaces surface_uploads surface_failures", "0");
    return text + "}";
}

}  // namespace

void handle_render_pass_stats(int32_t id, const char*) {
    RenderPassStats st{};
    render_pass_get_stats(&st);
    const auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::string text = debug_reply_head(id);
    debug_text_append(&text,
                      ",\"plans\":%llu,\"planned\":%llu,\"wanted\":%llu,\"refused\":%llu,\"passes\":%llu,"
                      "\"aborted\":%llu,\"discarded\":%llu,\"watchdog\":%llu,\"vram_leaks\":%llu,"
                      "\"nesting_repairs\":%llu,\"device_reads\":%llu,\"last_device_read\":\"0x%08X\","
                      "\"last_device_read_width\":%u,\"verify_checks\":%llu,\"verify_mismatch\":%llu",
                      u(st.plans), u(st.phases_planned), u(st.phases_wanted), u(st.plans_refused), u(st.passes),
                      u(st.faults), u(st.discarded), u(st.watchdog_overruns), u(st.vram_leaks),
                      u(st.nesting_imbalances), u(st.device_reads), st.last_read_address, st.last_read_width,
                      u(st.verifications), u(st.verify_mismatches));
    debug_text_append(&text,
                      ",\"dropped\":{\"spu\":%llu,\"cd\":%llu,\"timer\":%llu,\"dma\":%llu,\"gpu\":%llu,\"other\":%llu}",
                      u(st.dropped[0]), u(st.dropped[1]), u(st.dropped[2]), u(st.dropped[3]), u(st.dropped[4]),
                      u(st.dropped[5]));
    debug_text_append(&text,
                      ",\"last_pass_ms\":%.3f,\"avg_pass_ms\":%.3f,\"avg_begin_ms\":%.3f,\"avg_guest_ms\":%.3f,"
                      "\"avg_end_ms\":%.3f,\"avg_restore_ms\":%.3f,\"guest_cycles_last\":%llu,\"disabled\":%d",
                      st.last_ms, st.avg_ms, st.avg_begin_ms, st.avg_span_ms, st.avg_end_ms, st.avg_restore_ms,
                      u(st.last_span_cycles), st.disabled);
    GlPassDiag pd{};
    gl_renderer_pass_diag(&pd);
    uint64_t image_bytes = 0;
    const int images = gl_renderer_pass_image_textures(&image_bytes);
    debug_text_append(&text,
                      ",\"promotions\":%llu,\"pass_presents\":%llu,\"blended_presents\":%llu,\"expired\":%llu,"
                      "\"late_presents\":%llu,\"unmatched_flips\":%llu,\"early_presents\":%llu,\"cost_us\":%llu,"
                      "\"cost_rewarms\":%llu,\"frame_images\":%llu,\"journaled\":%llu,\"image_textures\":%d,"
                      "\"image_bytes\":%llu",
                      u(pd.promotions), u(pd.pass_presents), u(pd.blended_presents), u(pd.expired), u(pd.late_presents),
                      u(pd.unmatched_flips), u(pd.early_presents), u(pd.cost_us), u(pd.cost_rewarms),
                      u(pd.frame_images), u(gl_renderer_pass_journaled()), images, u(image_bytes));
    debug_text_append(&text, ",\"status\":%d", psx_mod_render_pass_status());
    debug_text_append(&text,
                      ",\"backups_reused\":%llu,\"pass_attempts\":%llu,\"argument_refused\":%llu,"
                      "\"status_refused\":%llu,\"begin_refused\":%llu,\"checkpoint_refused\":%llu,\"spans\":%llu,"
                      "\"span_failures\":%llu,\"local_views\":%llu,\"local_attempts\":%llu",
                      u(gl_renderer_pass_backups_reused()), u(st.transactions), u(st.argument_failures),
                      u(st.status_refusals), u(st.gl_begin_failures), u(st.checkpoint_failures), u(st.spans),
                      u(st.span_failures), u(st.local_views), u(st.local_view_calls));
    debug_text_append(&text, ",\"local_status\":%d", psx_mod_render_local_view_status());
    GlPassPlanDiag ad{};
    gl_renderer_pass_plan_diag(&ad);
    debug_text_append(&text,
                      ",\"admission\":{\"plans\":%llu,\"frame\":%llu,\"zero_credit_refusals\":%llu,\"idle_ms\":%.3f,"
                      "\"present_ms\":%.3f,\"prior_pass_ms\":%.3f,\"present_reserve_ms\":%.3f,\"spare_ms\":%.3f,"
                      "\"frame_ms\":%.3f,\"cost_ms\":%.3f,\"budget_ms\":%.3f,\"wanted\":%u,\"planned\":%u}",
                      u(ad.plans), u(ad.frame), u(ad.zero_credit_refusals), ad.idle_ms, ad.present_ms,
                      ad.prior_pass_ms, ad.present_reserve_ms, ad.spare_ms, ad.frame_ms, ad.cost_ms, ad.budget_ms,
                      ad.wanted, ad.planned);
    const RenderPassFailure& f = st.last_failure;
    if (f.reason == nullptr) {
        text += ",\"last_failure\":null";
    } else {
        debug_text_append(&text,
                          ",\"last_failure\":{\"reason\":\"%s\",\"serial\":%llu,\"plan_serial\":%llu,"
                          "\"guest_cycle\":%llu,\"status\":%d,\"size\":%u,\"phase\":%u,\"rect\":[%u,%u,%u,%u],"
                          "\"gl\":{\"reason\":\"%s\",\"resource\":\"%s\",\"status\":%d,\"fbo_status\":%u,"
                          "\"gl_error_before\":%u,\"gl_error\":%u}}",
                          f.reason, u(f.serial), u(f.plan_serial), u(f.guest_cycle), f.status, f.size, f.phase, f.x,
                          f.y, f.width, f.height, f.gl_reason != nullptr ? f.gl_reason : "",
                          f.gl_resource != nullptr ? f.gl_resource : "", f.gl_status, f.gl_fbo_status,
                          f.gl_error_before, f.gl_error);
    }
    text += ",\"last_abort_detail\":\"";
    text += st.nesting;
    text += "\"";
    DirtySpanFailure span{};
    dirty_ram_span_last_failure(&span);
    debug_text_append(&text,
                      ",\"span_fail\":{\"reason\":%u,\"pc\":\"0x%08X\",\"start\":\"0x%08X\",\"stop\":\"0x%08X\","
                      "\"ra\":\"0x%08X\",\"after\":\"0x%08X\",\"insns\":%llu}}",
                      span.reason, span.pc, span.span_start, span.span_end, span.return_address, span.pc_after_call,
                      static_cast<unsigned long long>(span.insns));
    debug_server_send_line(text.c_str());
}

void handle_render_pass_dump(int32_t id, const char* line) {
    char path[401];  // one more than kept, so that a longer path is seen and refused, not cut
    if (json_get_str(line, "path", path, sizeof path) == nullptr) return send_error(id, "missing path");
    if (std::strlen(path) >= 400) return send_error(id, "path too long");
    const int64_t count = json_get_int(line, "count", 1);
    if (count > 100) return send_error(id, "count must be 1..100");
    if (count > 0 && path[0] != '\0') {
        // The dumps go into a folder of that name inside the diagnostics folder.
        std::string folder;
        const char* error = nullptr;
        if (!debug_output_path(DebugOutputFolder::kDiagnostics, path, "pass_dumps", &folder, &error))
            return send_error(id, error);
        if (folder.size() >= 400) return send_error(id, "path too long");
        std::error_code ec;
        std::filesystem::create_directory(folder, ec);
        if (ec || !std::filesystem::is_directory(folder, ec)) return send_error(id, "cannot create the output folder");
        gl_renderer_pass_dump_arm(folder.c_str(), int(count));
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%lld}", id, static_cast<long long>(count));
}

void handle_render_pass_refuse(int32_t id, const char* line) {
    const int on = json_get_int(line, "on", 1) != 0 ? 1 : 0;
    gl_renderer_pass_force_refuse(on);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"status\":%d}", id, on, psx_mod_render_pass_status());
}

void handle_stereo_stats(int32_t id, const char*) {
    RenderStereoStats st{};
    render_stereo_get_stats(&st);
    const auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"attempts\":%llu,\"pairs\":%llu,\"refused\":%llu,\"failed\":%llu,\"shed\":%llu",
                      u(st.attempts), u(st.published), u(st.refused), u(st.failed), u(st.shed));
    debug_text_append(&text, ",\"status\":%d", psx_mod_render_stereo_status());
    debug_text_append(&text,
                      ",\"last_pair_id\":%llu,\"last_guest_cycle\":%llu,\"eye_cycles\":[%llu,%llu],"
                      "\"eye_hashes\":[\"%016llx\",\"%016llx\"],\"eye_view\":[[%d,%d,%d],[%d,%d,%d]],\"last_eye\":%d,"
                      "\"last_failure\":\"%s\",\"last_failed_attempt\":%llu,\"last_failed_eye\":%d,"
                      "\"last_failed_reason\":\"%s\"",
                      u(st.last_published_id), u(st.last_published_cycle), u(st.eye_start_cycle[0]),
                      u(st.eye_start_cycle[1]), u(st.eye_state_hash[0]), u(st.eye_state_hash[1]), st.eye_view[0][0],
                      st.eye_view[0][1], st.eye_view[0][2], st.eye_view[1][0], st.eye_view[1][1], st.eye_view[1][2],
                      st.failing_eye, st.reason != nullptr ? st.reason : "", u(st.last_failed_attempt),
                      st.last_failed_eye, st.last_failed_reason != nullptr ? st.last_failed_reason : "");
    debug_text_append(&text,
                      ",\"retained_pair_id\":%llu,\"shedding\":%d,\"shed_streak\":%llu,\"shed_streak_ms\":%u,"
                      "\"shed_streak_max\":%llu,\"stale_frames\":%llu,\"budget_resets\":%llu,\"budget_ms\":%.3f,"
                      "\"budget_source\":%d,\"checkpoint_saves\":%llu,\"checkpoint_reuses\":%llu,"
                      "\"checkpoint_ram_bytes\":%llu,\"last_pair_age_ms\":%.0f,\"last_pair_ms\":%.3f",
                      u(st.published_at_failure), st.shedding, u(st.shed_streak), st.shed_streak_ms,
                      u(st.longest_shed_streak), u(st.frames_skipped), u(st.budget_changes), st.budget_ms,
                      st.budget_source, u(st.checkpoints), u(st.checkpoints_reused), u(st.checkpoint_ram_bytes),
                      st.published_age_ms, st.last_pair_ms);
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    debug_text_append(&text,
                      ",\"avg_pair_ms\":%.3f,\"published\":{\"valid\":%d,\"pair_id\":%llu,\"guest_cycle\":%llu,"
                      "\"width\":%u,\"height\":%u,\"staged_mask\":%d,\"mode\":%d,\"presents\":%llu},\"captures\":[",
                      st.avg_pair_ms, d.published, static_cast<unsigned long long>(d.pair_id),
                      static_cast<unsigned long long>(d.guest_cycle), d.width, d.height, d.staged_mask, d.mode,
                      static_cast<unsigned long long>(d.presents));
    GlStereoCaptureRecord records[100];
    const int n = gl_renderer_stereo_capture_records(records, 100);
    for (int i = 0; i < n; ++i) {
        const GlStereoCaptureRecord& c = records[i];
        debug_text_append(&text,
                          "%s{\"pair_id\":%llu,\"guest_cycle\":%llu,\"width\":%u,\"height\":%u,"
                          "\"left\":[%d,%d,%d],\"right\":[%d,%d,%d]}",
                          i == 0 ? "" : ",", static_cast<unsigned long long>(c.pair_id),
                          static_cast<unsigned long long>(c.guest_cycle), c.width, c.height, c.left_offset[0],
                          c.left_offset[1], c.left_offset[2], c.right_offset[0], c.right_offset[1],
                          c.right_offset[2]);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_stereo_dump(int32_t id, const char* line) {
    char path[401];  // one more than kept, so that a longer path is seen and refused, not cut
    if (json_get_str(line, "path", path, sizeof path) == nullptr) return send_error(id, "missing path");
    if (std::strlen(path) >= 400) return send_error(id, "path too long");
    const int64_t count = json_get_int(line, "count", 1);
    if (count < 1 || count > 100) return send_error(id, "count must be 1..100");
    // The dumps go into a folder of that name inside the diagnostics folder.
    std::string folder;
    const char* error = nullptr;
    if (!debug_output_path(DebugOutputFolder::kDiagnostics, path, "stereo_dumps", &folder, &error))
        return send_error(id, error);
    if (folder.size() >= 400) return send_error(id, "path too long");
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) return send_error(id, "cannot create the output folder");
    gl_renderer_stereo_dump_arm(folder.c_str(), int(count));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, int(count));
}

void handle_openxr_stats(int32_t id, const char*) { debug_server_send_line(openxr_stats_text(id).c_str()); }

void handle_openxr_views(int32_t id, const char*) {
    std::string text = debug_reply_head(id);
    members(&text, "predicted_time submitted_pair_id submitted_guest_cycle submitted_predicted_time", "0");
    text += ",\"eyes\":[";
    for (int eye = 0; eye < 2; ++eye) {
        debug_text_append(&text,
                          "%s{\"eye\":%d,\"position_m\":[0.000000,0.000000,0.000000],"
                          "\"orientation_xyzw\":[0.000000,0.000000,0.000000,0.000000],"
                          "\"fov_lrud\":[0.000000,0.000000,0.000000,0.000000],\"rotation_q12\":[0,0,0,0,0,0,0,0,0],"
                          "\"translation\":[0,0,0],\"projection_q16\":[0,0,0,0]}",
                          eye == 0 ? "" : ",", eye);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_openxr_control(int32_t id, const char* line) {
    const int64_t recenter = json_get_int(line, "recenter", 0);
    if (recenter != 0) psx_mod_openxr_recenter();
    const int64_t enable = json_get_int(line, "enable", -1);
    if (enable >= 0 && psx_mod_openxr_enable(enable != 0 ? 1 : 0) == 0)
        return send_error(id, "OpenXR enable refused (not compiled or rendering)");
    debug_server_send_line(openxr_stats_text(id).c_str());
}

void handle_openxr_input(int32_t id, const char*) {
    PsxOpenXRInput in{};
    psx_openxr_input_snapshot(&in);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,\"active\":[%u,%u],"
        "\"stick\":[[%.6f,%.6f],[%.6f,%.6f]],\"trigger\":[%.6f,%.6f],\"squeeze\":[%.6f,%.6f],"
        "\"trigger_active\":[%u,%u],\"squeeze_active\":[%u,%u],\"buttons\":[%u,%u],\"buttons_active\":[%u,%u],"
        "\"p1_source\":%d}",
        id, (unsigned long long)in.sequence, in.synthetic, in.focused, in.active[0], in.active[1], in.stick[0][0],
        in.stick[0][1], in.stick[1][0], in.stick[1][1], in.trigger[0], in.trigger[1], in.squeeze[0], in.squeeze[1],
        in.trigger_active[0], in.trigger_active[1], in.squeeze_active[0], in.squeeze_active[1], in.buttons[0],
        in.buttons[1], in.buttons_active[0], in.buttons_active[1], mod_controller_source_present(0));
}

void handle_openxr_hands(int32_t id, const char*) {
    PsxOpenXRHands hands{};
    hands.size = sizeof hands;
    if (psx_openxr_hands(&hands) == 0) return send_error(id, "hand snapshot unavailable");
    char text[4096];
    int n = std::snprintf(text, sizeof text,
                          "{\"id\":%d,\"ok\":true,\"sequence\":%llu,\"synthetic\":%u,\"focused\":%u,"
                          "\"origin_valid\":%u,\"predicted_time\":%llu,\"age_ms\":%d,"
                          "\"origin_position_m\":[%.9f,%.9f,%.9f],\"origin_orientation_xyzw\":[%.9f,%.9f,%.9f,%.9f],"
                          "\"pose\":[",
                          id, (unsigned long long)hands.sequence, hands.synthetic, hands.focused, hands.origin_valid,
                          (unsigned long long)hands.predicted_time, hands.age_ms, hands.origin_position[0],
                          hands.origin_position[1], hands.origin_position[2], hands.origin_orientation[0],
                          hands.origin_orientation[1], hands.origin_orientation[2], hands.origin_orientation[3]);
    for (int i = 0; i < 4 && n > 0 && size_t(n) < sizeof text; ++i) {
        const PsxOpenXRHandPose& p = hands.poses[i];
        n += std::snprintf(text + n, sizeof text - size_t(n),
                           "%s{\"active\":%u,\"flags\":%u,\"position_m\":[%.9f,%.9f,%.9f],"
                           "\"orientation_xyzw\":[%.9f,%.9f,%.9f,%.9f]}%s",
                           i % 2 == 0 ? (i == 0 ? "[" : ",[") : ",", p.active, p.flags, p.position[0], p.position[1],
                           p.position[2], p.orientation[0], p.orientation[1], p.orientation[2], p.orientation[3],
                           i % 2 == 1 ? "]" : "");
    }
    if (n > 0 && size_t(n) < sizeof text) std::snprintf(text + n, sizeof text - size_t(n), "]}");
    debug_server_send_line(text);
}

// Answers nothing: the connection closes without a reply.
void handle_synth_recurse(int32_t, const char*) {}
