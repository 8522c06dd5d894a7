// Projection recorders: capture of RTPS and RTPT commands, pairing with the previous frame by key,
// call site and vertices, and the blended matrix replayed during render passes.
#include "mods/runtime/views/projection_recorders.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "gpu/widescreen/ws_gte.h"
#include "mods/runtime/views/motion_sets.h"
#include "runtime/clock/clock.h"

namespace {

constexpr uint32_t kMostRecords = 262144;
constexpr double kMaxAngle = 1.2;

struct Projection {
    uint64_t key;
    uint32_t vertex[6];  // VXY0, VZ0, VXY1, VZ1, VXY2, VZ2
    uint32_t site, command;
    PSXMotionMatrix matrix, older;
    uint8_t paired;
};

bool same_matrix(const PSXMotionMatrix& a, const PSXMotionMatrix& b) {
    return std::equal(a.rotation, a.rotation + 9, b.rotation) &&
           std::equal(a.translation, a.translation + 3, b.translation);
}

bool same_call(const Projection& a, const Projection& b) {
    return a.key == b.key && a.site == b.site && a.command == b.command && std::equal(a.vertex, a.vertex + 6, b.vertex);
}

int16_t low(uint32_t w) { return int16_t(w & 0xFFFF); }
int16_t high(uint32_t w) { return int16_t(w >> 16); }

// The command as the GTE sees it now.
Projection read_command(const CPUState* cpu, uint32_t command) {
    Projection p{};
    const bool triple = (command & 0x3F) == 0x30;
    for (int i = 0; i < (triple ? 3 : 1); ++i) {
        p.vertex[2 * i] = cpu->gte_data[2 * i];
        p.vertex[2 * i + 1] = cpu->gte_data[2 * i + 1] & 0xFFFF;
    }
    p.site = cpu->r[31] & 0x1FFFFFFF;
    p.command = command;
    uint64_t h = (0x14650FB0739D0383ull ^ p.site) * 0x100000001B3ull;
    h = (h ^ command) * 0x100000001B3ull;
    for (int i = 0; i < (triple ? 6 : 2); ++i) h = (h ^ p.vertex[i]) * 0x100000001B3ull;
    p.key = h;
    const uint32_t* c = cpu->gte_ctrl;
    const int16_t r[9] = {low(c[0]), high(c[0]), low(c[1]), high(c[1]), low(c[2]), high(c[2]), low(c[3]), high(c[3]),
                          low(c[4])};
    std::copy(r, r + 9, p.matrix.rotation);
    for (int i = 0; i < 3; ++i) p.matrix.translation[i] = int32_t(c[5 + i]);
    return p;
}

void write_matrix(CPUState* cpu, const PSXMotionMatrix& m) {
    const int16_t* r = m.rotation;
    const auto pack = [](int16_t lo, int16_t hi) { return uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16; };
    cpu->gte_ctrl[0] = pack(r[0], r[1]);
    cpu->gte_ctrl[1] = pack(r[2], r[3]);
    cpu->gte_ctrl[2] = pack(r[4], r[5]);
    cpu->gte_ctrl[3] = pack(r[6], r[7]);
    cpu->gte_ctrl[4] = uint32_t(int32_t(r[8]));
    for (int i = 0; i < 3; ++i) cpu->gte_ctrl[5 + i] = uint32_t(m.translation[i]);
}

double matrix_distance(const PSXMotionMatrix& a, const PSXMotionMatrix& b) {
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (double(a.translation[i]) - b.translation[i]) * (double(a.translation[i]) - b.translation[i]);
    for (int i = 0; i < 9; ++i) {
        const double e = (double(a.rotation[i]) - b.rotation[i]) / 16.0;
        d += e * e;
    }
    return d;
}

}  // namespace

struct PSXProjectionRecorder {
    uint32_t capacity;
    std::vector<Projection> lists[3];  // current, previous, and the one before whose storage is reused
    int current = 0;
    std::unordered_map<uint64_t, std::vector<uint32_t>> map;
    std::vector<uint8_t> used;
    PSXProjectionStats stats{};
    int capturing = 0, replaying = 0, ready = 0;
    double fraction = 1.0;
    PSXProjectionRecorder* next = nullptr;
};

namespace {

// The list this capture fills (or the last capture filled), and the one captured before it.
std::vector<Projection>& current_list(PSXProjectionRecorder* r) { return r->lists[r->current]; }
std::vector<Projection>& previous_list(PSXProjectionRecorder* r) { return r->lists[(r->current + 2) % 3]; }

PSXProjectionRecorder* s_recorders = nullptr;
PSXProjectionRecorder* s_active = nullptr;

void activate(PSXProjectionRecorder* r) {
    s_active = r;
    g_psx_projection_command = psx_projection_command;
}

void deactivate(PSXProjectionRecorder* r) {
    if (s_active != r) return;
    s_active = nullptr;
    g_psx_projection_command = nullptr;
}

void build_map(PSXProjectionRecorder* r, const std::vector<Projection>& list) {
    r->map.clear();
    for (uint32_t i = 0; i < list.size(); ++i) r->map[list[i].key].push_back(i);
    r->used.assign(list.size(), 0);
}

}  // namespace

extern "C" PSXProjectionRecorder* psx_projection_create(uint32_t capacity) {
    if (capacity < 1 || capacity > kMostRecords) return nullptr;
    auto* r = new (std::nothrow) PSXProjectionRecorder{};
    if (r == nullptr) return nullptr;
    try {
        for (auto& list : r->lists) list.reserve(capacity);
    } catch (const std::bad_alloc&) {
        delete r;
        return nullptr;
    }
    r->capacity = capacity;
    r->next = s_recorders;
    s_recorders = r;
    return r;
}

extern "C" void psx_projection_invalidate(PSXProjectionRecorder* r) {
    if (r == nullptr) return;
    deactivate(r);
    for (auto& list : r->lists) list.clear();
    r->map.clear();
    r->used.clear();
    r->stats = PSXProjectionStats{};
    r->capturing = r->replaying = r->ready = 0;
}

extern "C" void psx_projection_destroy(PSXProjectionRecorder* r) {
    if (r == nullptr) return;
    psx_projection_invalidate(r);
    for (PSXProjectionRecorder** at = &s_recorders; *at != nullptr; at = &(*at)->next)
        if (*at == r) {
            *at = r->next;
            break;
        }
    delete r;
}

extern "C" void psx_projection_reset_session(void) {
    for (PSXProjectionRecorder* r = s_recorders; r != nullptr; r = r->next) psx_projection_invalidate(r);
    s_active = nullptr;
    g_psx_projection_command = nullptr;
}

extern "C" void psx_projection_capture_begin(PSXProjectionRecorder* r) {
    if (r == nullptr || g_psx_render_pass_active) return;
    // The current list becomes the previous one; the list before that is reused.
    r->current = (r->current + 1) % 3;
    current_list(r).clear();
    r->stats = PSXProjectionStats{};
    r->capturing = 1;
    r->replaying = 0;
    activate(r);
}

extern "C" void psx_projection_capture_end(PSXProjectionRecorder* r, int32_t gap, double max_translation) {
    if (r == nullptr) return;
    r->capturing = 0;
    deactivate(r);
    std::vector<Projection>& cur = current_list(r);
    std::vector<Projection>& prev = previous_list(r);
    r->stats.commands = uint32_t(cur.size());
    if (gap >= 1 && gap <= 8 && r->ready && r->stats.dropped == 0) {
        build_map(r, prev);
        const double limit = double(gap) * max_translation;
        for (Projection& p : cur) {
            const auto found = r->map.find(p.key);
            int32_t best = -1;
            double best_distance = 0;
            if (found != r->map.end())
                for (uint32_t i : found->second) {
                    if (r->used[i] || !same_call(prev[i], p)) continue;
                    const double d = matrix_distance(prev[i].matrix, p.matrix);
                    if (best < 0 || d < best_distance) best = int32_t(i), best_distance = d;
                }
            if (best < 0) {
                ++r->stats.unmatched;
                continue;
            }
            r->used[best] = 1;
            p.older = prev[best].matrix;
            bool near = true;
            for (int i = 0; i < 3; ++i)
                near = near && std::abs(double(p.matrix.translation[i]) - p.older.translation[i]) <= limit;
            PSXMotionMatrix trial{};
            if (near && psx_motion_blend_matrix(&p.older, &p.matrix, &trial, 0.5, kMaxAngle)) {
                p.paired = 1;
                ++r->stats.blended;
                if (!same_matrix(p.older, p.matrix)) ++r->stats.changed;
            } else {
                ++r->stats.rejected;
            }
        }
    } else {
        r->stats.unmatched = r->stats.commands;
    }
    r->ready = r->stats.dropped == 0 && !cur.empty();
    build_map(r, cur);
}

extern "C" void psx_projection_replay_begin(PSXProjectionRecorder* r, uint32_t fraction_q16) {
    if (r == nullptr || !g_psx_render_pass_active) return;
    r->used.assign(current_list(r).size(), 0);
    r->replaying = 1;
    r->capturing = 0;
    r->fraction = double(std::min<uint32_t>(fraction_q16, 65536)) / 65536.0;
    r->stats.replayed = 0;
    activate(r);
}

extern "C" void psx_projection_replay_end(PSXProjectionRecorder* r) {
    if (r == nullptr) return;
    r->replaying = 0;
    deactivate(r);
}

extern "C" void psx_projection_stats(const PSXProjectionRecorder* r, PSXProjectionStats* out) {
    if (out != nullptr) *out = r != nullptr ? r->stats : PSXProjectionStats{};
}

extern "C" int psx_projection_command(CPUState* cpu, uint32_t command) {
    PSXProjectionRecorder* r = s_active;
    const uint32_t op = command & 0x3F;
    if (r == nullptr || cpu == nullptr || (op != 0x01 && op != 0x30)) return 0;
    if (r->replaying && !g_psx_render_pass_active) {
        r->replaying = 0;
        deactivate(r);
        return 0;
    }
    if (r->capturing && !g_psx_render_pass_active) {
        if (current_list(r).size() >= r->capacity) {
            ++r->stats.dropped;
            return 0;
        }
        current_list(r).push_back(read_command(cpu, command));
        return 0;
    }
    if (!r->replaying || !g_psx_render_pass_active) return 0;
    const Projection now = read_command(cpu, command);
    const auto found = r->map.find(now.key);
    if (found == r->map.end()) return 0;
    for (uint32_t i : found->second) {
        Projection& p = current_list(r)[i];
        if (r->used[i] || !same_call(p, now) || !same_matrix(p.matrix, now.matrix)) continue;
        r->used[i] = 1;
        if (!p.paired || same_matrix(p.older, p.matrix)) return 0;
        PSXMotionMatrix blended{};
        psx_motion_blend_matrix(&p.older, &p.matrix, &blended, r->fraction, kMaxAngle);
        write_matrix(cpu, blended);
        ++r->stats.replayed;
        return 1;
    }
    return 0;
}
