// Backdrop hooks and the ring of backdrop decisions.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gpu/display.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gpu/widescreen/views/ws_view.h"
#include "gpu/widescreen/views/ws_viewport.h"

extern "C" {
int g_ws_bd_from_interp = 0;
int32_t g_ws_bd_margin = 0;
int g_ws_tex_edge_pct = 0;
int g_ws_bd_phase_mode = 0;
int g_ws_bd_phase_thresh = 0;
}

namespace {

struct RingRecord {
    uint32_t frame, pc;
    int32_t value, result;
    uint32_t base, dl;
    int32_t kind, width_constant, ext, cam, cnt;
};

struct Backdrop {
    uint32_t sites[16];
    int32_t site_count;
    RingRecord ring[512];
    uint32_t sequence;
};

Backdrop bd;

bool wide_frame() { return !gpu_ws_present_native_43(); }

// Rounds n / d half away from zero, d > 0.
int32_t div_away(int64_t n, int64_t d) { return int32_t(ws_div_round(n, d)); }

void note(uint32_t pc, int32_t kind, int32_t k, int32_t value, int32_t result, int32_t ext, int32_t cam, int32_t cnt,
          uint64_t base_dl) {
    RingRecord& r = bd.ring[bd.sequence & 511];
    r = RingRecord{ws_frame(), pc, value, result, uint32_t(base_dl), uint32_t(base_dl >> 32), kind, k, ext, cam, cnt};
    ++bd.sequence;
}

}  // namespace

void ws_backdrop_reset(void) {
    bd = Backdrop{};
    g_ws_bd_from_interp = 0;
    g_ws_bd_margin = 0;
    g_ws_tex_edge_pct = 0;
    g_ws_bd_phase_mode = 0;
    g_ws_bd_phase_thresh = 0;
}

void ws_backdrop_sites_mark(uint64_t* filter) {
    for (int i = 0; i < bd.site_count; ++i) ws_filter_mark(filter, bd.sites[i]);
}

extern "C" {

void psx_ws_set_backdrop_sites(const uint32_t* sites, int count) {
    bd.site_count = sites ? std::clamp(count, 0, 16) : 0;
    for (int i = 0; i < bd.site_count; ++i) bd.sites[i] = sites[i] & 0x1FFFFFFFu;
    ws_interp_refresh();
}

int psx_ws_is_backdrop_site(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return std::find(bd.sites, bd.sites + bd.site_count, p) != bd.sites + bd.site_count ? 1 : 0;
}

int32_t psx_ws_backdrop_x(int32_t x) {
    const WsConfig& c = ws_config();
    const int32_t s = int16_t(x & 0xFFFF);
    const int32_t w = ws_disp_w();
    const int32_t centre = w / 2 + ws_disp_x();
    const int64_t d = int64_t(s) - centre;
    if (c.mode == 2 && wide_frame()) {
        const int32_t e = ws_nw_configured_offset();
        return centre + div_away(d * (w + 2 * e), w);
    }
    if (c.ratio_num == c.ratio_den || !wide_frame()) return s;
    return centre + div_away(d * c.ratio_den, c.ratio_num);
}

int psx_ws_backdrop_preload(void) {
    return ws_config().auto_backdrop && ws_config().mode == 2 && wide_frame() ? 1 : 0;
}

int32_t psx_ws_backdrop_value(int32_t value, int32_t upper, int32_t width_constant) {
    const WsConfig& c = ws_config();
    int32_t result = value;
    if (c.auto_backdrop && c.mode == 2 && wide_frame()) {
        if (g_ws_bd_margin == -2) {
            const int32_t m = psx_ws_x_margin(), w = ws_disp_w();
            const int64_t k = std::abs(int64_t(width_constant));
            const int32_t h = k == 0 || m <= 0 || w <= 0 ? 0 : int32_t(std::min<int64_t>((k * m + w - 1) / w, 0x3FFF));
            result = std::clamp(upper ? value + h : value - h, 0, 0x7FFF);
        } else if (g_ws_bd_margin < 0) {
            result = upper ? 0x7FFF : 0;
        } else {
            result = upper ? value + g_ws_bd_margin : value - g_ws_bd_margin;
        }
    }
    if (g_ws_bd_from_interp) {
        g_ws_bd_from_interp = 0;
        return result;
    }
    note(0, upper ? 2 : 1, int32_t(std::abs(int64_t(width_constant))), value, result, 0, 0, 0, 0);
    return result;
}

void gpu_ws_set_adaptive_backdrop_preload(int on) { g_ws_bd_margin = on ? -2 : 0; }

void psx_ws_backdrop_ring_note(uint32_t pc, int32_t kind, int32_t width_constant, int32_t value, int32_t result,
                               int32_t ext, int32_t cam, int32_t cnt, uint64_t base_dl) {
    note(pc, kind, width_constant, value, result, ext, cam, cnt, base_dl);
}

int psx_ws_backdrop_ring_json(char* buffer, size_t size) {
    const uint32_t s = bd.sequence;
    const int32_t n = int32_t(std::min<uint32_t>(s, 512));
    size_t used = 0;
    auto put = [&](int written) {
        if (written > 0) used += size_t(written);
    };
    auto room = [&]() { return used < size ? size - used : 0; };
    auto at = [&]() { return used < size ? buffer + used : nullptr; };
    put(std::snprintf(at(), room(), "\"seq\":%u,\"n\":%d,\"ents\":[", s, n));
    if (s != 0) {
        for (int32_t i = 0; i < n; ++i) {
            if (size < 200 || used >= size - 200) break;
            const RingRecord& r = bd.ring[(s - uint32_t(n) + uint32_t(i)) & 511];
            put(std::snprintf(at(), room(),
                              "%s{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,\"cam\":%d,"
                              "\"cnt\":%d,\"base\":\"%08x\",\"dl\":\"%08x\"}",
                              i == 0 ? "" : ",", r.frame, r.pc, r.kind, r.width_constant, int32_t(int16_t(r.value)),
                              int32_t(int16_t(r.result)), r.ext, r.cam, r.cnt, r.base, r.dl));
        }
    }
    put(std::snprintf(at(), room(), "]"));
    return int(used);
}

}  // extern "C"
