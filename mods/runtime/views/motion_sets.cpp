// Motion sets: tracked guest values, merged per frame, paired with the previous frame within the
// limits and blended at a fraction of the frame.
#include "mods/runtime/views/motion_sets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "mods/runtime/guest_access.h"

namespace {

struct Entry {
    uint32_t address, tag, sequence;
    uint8_t kind;
    int32_t v[12];
};

struct Buffer {
    Entry* entries;
    uint32_t count, serial;
    int valid, sorted;
};

struct Pair {
    uint32_t previous, current;
};

constexpr double kTwoPi = 2.0 * M_PI;

int32_t half(uint32_t address) { return int16_t(psx_mod_read_half(address)); }
int32_t word(uint32_t address) { return int32_t(psx_mod_read_word(address)); }
int32_t round_away(double v) { return int32_t(std::lround(v)); }
int32_t lerp(int32_t a, int32_t b, double t) { return round_away(a + (double(b) - a) * t); }
// A 12-bit angle difference into -2047..2048.
int32_t wrap12(int32_t d) {
    d &= 4095;
    return d > 2048 ? d - 4096 : d;
}

struct Rotation {
    double m[9];
};

bool orthonormal(const int32_t* r) {
    for (int i = 0; i < 3; ++i) {
        const double len = std::sqrt(double(r[i * 3]) * r[i * 3] + double(r[i * 3 + 1]) * r[i * 3 + 1] +
                                     double(r[i * 3 + 2]) * r[i * 3 + 2]);
        if (std::fabs(len - 4096.0) > 163.84) return false;
        for (int j = i + 1; j < 3; ++j) {
            const double dot = double(r[i * 3]) * r[j * 3] + double(r[i * 3 + 1]) * r[j * 3 + 1] +
                               double(r[i * 3 + 2]) * r[j * 3 + 2];
            if (std::fabs(dot) > 671088.64) return false;
        }
    }
    return true;
}

double determinant(const double* m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void to_quat(const double* r, double* q) {
    double m[9];
    for (int i = 0; i < 9; ++i) m[i] = r[i] / 4096.0;
    const double trace = m[0] + m[4] + m[8];
    double x, y, z, w;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        w = 0.25 * s, x = (m[7] - m[5]) / s, y = (m[2] - m[6]) / s, z = (m[3] - m[1]) / s;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const double s = std::sqrt(1.0 + m[0] - m[4] - m[8]) * 2;
        w = (m[7] - m[5]) / s, x = 0.25 * s, y = (m[1] + m[3]) / s, z = (m[2] + m[6]) / s;
    } else if (m[4] > m[8]) {
        const double s = std::sqrt(1.0 + m[4] - m[0] - m[8]) * 2;
        w = (m[2] - m[6]) / s, x = (m[1] + m[3]) / s, y = 0.25 * s, z = (m[5] + m[7]) / s;
    } else {
        const double s = std::sqrt(1.0 + m[8] - m[0] - m[4]) * 2;
        w = (m[3] - m[1]) / s, x = (m[2] + m[6]) / s, y = (m[5] + m[7]) / s, z = 0.25 * s;
    }
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    q[0] = x / n, q[1] = y / n, q[2] = z / n, q[3] = w / n;
}

void from_quat(const double* q, int32_t* out) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
                         2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                         2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 9; ++i) out[i] = round_away(std::clamp(m[i] * 4096.0, -32768.0, 32767.0));
}

// Blends rotation a to b at t: true with out written, false when the pair is beyond the angle (or
// of different handedness, or not orthonormal with an element differing by more than 4096). With
// `test_only` only the pairing test is made.
bool blend_rotation(const int32_t* a, const int32_t* b, double t, double max_angle, int32_t* out) {
    if (!orthonormal(a) || !orthonormal(b)) {
        for (int i = 0; i < 9; ++i)
            if (std::abs(int64_t(a[i]) - b[i]) > 4096) return false;
        if (out != nullptr)
            for (int i = 0; i < 9; ++i) out[i] = lerp(a[i], b[i], t);
        return true;
    }
    double ra[9], rb[9];
    for (int i = 0; i < 9; ++i) ra[i] = a[i], rb[i] = b[i];
    int flipped = 0;
    for (double* r : {ra, rb})
        if (determinant(r) < 0) {
            r[6] = -r[6], r[7] = -r[7], r[8] = -r[8];
            ++flipped;
        }
    if (flipped == 1) return max_angle >= kTwoPi && out == nullptr;
    double qa[4], qb[4];
    to_quat(ra, qa);
    to_quat(rb, qb);
    double dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    if (dot < 0) {
        for (double& c : qb) c = -c;
        dot = -dot;
    }
    const double theta = std::acos(std::min(dot, 1.0));
    if (2 * theta > max_angle) return false;
    if (out == nullptr) return true;
    double wa = 1 - t, wb = t;
    if (theta > 1e-6) {
        wa = std::sin((1 - t) * theta) / std::sin(theta);
        wb = std::sin(t * theta) / std::sin(theta);
    }
    const double q[4] = {wa * qa[0] + wb * qb[0], wa * qa[1] + wb * qb[1], wa * qa[2] + wb * qb[2],
                         wa * qa[3] + wb * qb[3]};
    from_quat(q, out);
    if (flipped == 2) out[6] = -out[6], out[7] = -out[7], out[8] = -out[8];
    return true;
}

bool entry_less(const Entry& a, const Entry& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.sequence < b.sequence;
}

// Sorts by address, kind and sequence; equal address and kind collapse into the last tracked.
void merge(Buffer& b) {
    if (b.sorted) return;
    std::sort(b.entries, b.entries + b.count, entry_less);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < b.count; ++i) {
        if (kept > 0 && b.entries[kept - 1].address == b.entries[i].address &&
            b.entries[kept - 1].kind == b.entries[i].kind)
            b.entries[kept - 1] = b.entries[i];
        else
            b.entries[kept++] = b.entries[i];
    }
    b.count = kept;
    b.sorted = 1;
}

double distance3(const int32_t* a, const int32_t* b) {
    double s = 0;
    for (int i = 0; i < 3; ++i) s += (double(b[i]) - a[i]) * (double(b[i]) - a[i]);
    return std::sqrt(s);
}

bool pair_passes(const Entry& p, const Entry& c, double m, double max_angle) {
    switch (c.kind) {
        case PSX_MOTION_MATRIX:
            return distance3(p.v + 9, c.v + 9) <= m && blend_rotation(p.v, c.v, 0, max_angle, nullptr);
        case PSX_MOTION_TRANSLATION: return distance3(p.v + 9, c.v + 9) <= m;
        case PSX_MOTION_VECTOR32:
        case PSX_MOTION_VECTOR16: return distance3(p.v, c.v) <= m;
        case PSX_MOTION_WORD: return std::fabs(double(c.v[0]) - p.v[0]) <= m;
        case PSX_MOTION_ANGLES: {
            const double limit = max_angle * 4096.0 / kTwoPi;
            for (int i = 0; i < 3; ++i)
                if (std::abs(wrap12(c.v[i] - p.v[i])) > limit) return false;
            return true;
        }
        default: return blend_rotation(p.v, c.v, 0, max_angle, nullptr);
    }
}

void blend_entry(const Entry& p, const Entry& c, double t, int32_t* out) {
    std::copy(c.v, c.v + 12, out);
    switch (c.kind) {
        case PSX_MOTION_MATRIX:
        case PSX_MOTION_ROTATION:
            if (!blend_rotation(p.v, c.v, t, kTwoPi, out)) std::copy(c.v, c.v + 9, out);
            if (c.kind == PSX_MOTION_MATRIX)
                for (int i = 9; i < 12; ++i) out[i] = lerp(p.v[i], c.v[i], t);
            break;
        case PSX_MOTION_TRANSLATION:
            for (int i = 9; i < 12; ++i) out[i] = lerp(p.v[i], c.v[i], t);
            break;
        case PSX_MOTION_ANGLES:
            for (int i = 0; i < 3; ++i) out[i] = round_away(p.v[i] + t * wrap12(c.v[i] - p.v[i]));
            break;
        case PSX_MOTION_WORD: out[0] = lerp(p.v[0], c.v[0], t); break;
        default:
            for (int i = 0; i < 3; ++i) out[i] = lerp(p.v[i], c.v[i], t);
    }
}

PSXMotionMatrix to_matrix(const int32_t* v) {
    PSXMotionMatrix m{};
    for (int i = 0; i < 9; ++i) m.rotation[i] = int16_t(v[i]);
    for (int i = 0; i < 3; ++i) m.translation[i] = v[9 + i];
    return m;
}

void write_entry(uint8_t kind, uint32_t address, const int32_t* v) {
    switch (kind) {
        case PSX_MOTION_MATRIX:
        case PSX_MOTION_TRANSLATION: {
            const PSXMotionMatrix m = to_matrix(v);
            psx_motion_write_matrix(address, &m, kind == PSX_MOTION_MATRIX);
            break;
        }
        case PSX_MOTION_VECTOR32:
            for (uint32_t i = 0; i < 3; ++i) psx_mod_write_word(address + 4 * i, uint32_t(v[i]));
            break;
        case PSX_MOTION_VECTOR16:
        case PSX_MOTION_ANGLES:
            for (uint32_t i = 0; i < 3; ++i)
                psx_mod_write_half(address + 2 * i, uint32_t(v[i]) & (kind == PSX_MOTION_ANGLES ? 0xFFFu : 0xFFFFu));
            break;
        case PSX_MOTION_WORD: psx_mod_write_word(address, uint32_t(v[0])); break;
        default:
            for (uint32_t i = 0; i < 9; ++i) psx_mod_write_half(address + 2 * i, uint32_t(v[i]) & 0xFFFFu);
    }
}

}  // namespace

struct PSXMotionSet {
    uint32_t capacity;
    Buffer buffers[2];
    int current;
    int previous_valid;
    Pair* pairs;
    int32_t* partner;  // per current entry: its previous entry, or -1
    uint32_t pair_count;
    int32_t gap;
    uint32_t sequence;
};

extern "C" uint32_t psx_motion_identity(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = 0x811C9DC5u;
    for (uint32_t v : {a, b, c})
        for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 16777619u;
    return h;
}

extern "C" PSXMotionSet* psx_motion_set_create(uint32_t capacity) {
    if (capacity == 0) return nullptr;
    auto* set = static_cast<PSXMotionSet*>(std::calloc(1, sizeof(PSXMotionSet)));
    if (set == nullptr) return nullptr;
    set->capacity = capacity;
    set->buffers[0].entries = static_cast<Entry*>(std::calloc(capacity, sizeof(Entry)));
    set->buffers[1].entries = static_cast<Entry*>(std::calloc(capacity, sizeof(Entry)));
    set->pairs = static_cast<Pair*>(std::calloc(capacity, sizeof(Pair)));
    set->partner = static_cast<int32_t*>(std::calloc(capacity, sizeof(int32_t)));
    if (!set->buffers[0].entries || !set->buffers[1].entries || !set->pairs || !set->partner) {
        psx_motion_set_destroy(set);
        return nullptr;
    }
    return set;
}

extern "C" void psx_motion_set_destroy(PSXMotionSet* set) {
    if (set == nullptr) return;
    std::free(set->buffers[0].entries);
    std::free(set->buffers[1].entries);
    std::free(set->pairs);
    std::free(set->partner);
    std::free(set);
}

extern "C" void psx_motion_invalidate(PSXMotionSet* set) {
    if (set == nullptr) return;
    for (Buffer& b : set->buffers) b.valid = b.count = 0;
    set->previous_valid = 0;
    set->pair_count = 0;
    set->gap = 0;
}

extern "C" void psx_motion_begin(PSXMotionSet* set, uint32_t frame_serial) {
    if (set == nullptr) return;
    set->previous_valid = set->buffers[set->current].valid;
    set->current = 1 - set->current;
    Buffer& b = set->buffers[set->current];
    b.count = 0;
    b.serial = frame_serial;
    b.valid = 1;
    b.sorted = 0;
    set->pair_count = 0;
    set->gap = 0;
}

extern "C" int psx_motion_track(PSXMotionSet* set, uint8_t kind, uint32_t address, uint32_t tag) {
    if (set == nullptr || kind < PSX_MOTION_MATRIX || kind > PSX_MOTION_ROTATION) return 0;
    Buffer& b = set->buffers[set->current];
    if (!b.valid || b.count >= set->capacity) return 0;
    Entry& e = b.entries[b.count++];
    e = Entry{address, tag, set->sequence++, kind, {}};
    switch (kind) {
        case PSX_MOTION_MATRIX:
        case PSX_MOTION_TRANSLATION: {
            PSXMotionMatrix m{};
            psx_motion_read_matrix(address, &m);
            for (int i = 0; i < 9; ++i) e.v[i] = m.rotation[i];
            for (int i = 0; i < 3; ++i) e.v[9 + i] = m.translation[i];
            break;
        }
        case PSX_MOTION_VECTOR32:
            for (uint32_t i = 0; i < 3; ++i) e.v[i] = word(address + 4 * i);
            break;
        case PSX_MOTION_VECTOR16:
        case PSX_MOTION_ANGLES:
            for (uint32_t i = 0; i < 3; ++i) e.v[i] = half(address + 2 * i);
            break;
        case PSX_MOTION_WORD: e.v[0] = word(address); break;
        default:
            for (uint32_t i = 0; i < 9; ++i) e.v[i] = half(address + 2 * i);
    }
    b.sorted = 0;
    return 1;
}

extern "C" uint32_t psx_motion_prepare(PSXMotionSet* set, const PSXMotionLimits* limits, PSXMotionStats* stats) {
    if (stats != nullptr) *stats = PSXMotionStats{};
    if (set == nullptr || !set->buffers[set->current].valid) return 0;
    Buffer& cur = set->buffers[set->current];
    Buffer& prev = set->buffers[1 - set->current];
    merge(cur);
    set->pair_count = 0;
    set->gap = 0;
    uint32_t rejected = 0, unmatched = 0;
    for (uint32_t i = 0; i < cur.count; ++i) set->partner[i] = -1;
    const bool chained = set->previous_valid && prev.valid;
    if (chained) set->gap = int32_t(cur.serial - prev.serial);
    if (chained && set->gap >= 1 && set->gap <= 8) {
        merge(prev);
        const double max_distance = limits != nullptr ? limits->max_distance : 0;
        const double m = max_distance > 0 ? max_distance * set->gap : std::numeric_limits<double>::infinity();
        const double max_angle = limits != nullptr && limits->max_angle > 0 ? limits->max_angle : M_PI;
        uint32_t j = 0;
        for (uint32_t i = 0; i < cur.count; ++i) {
            const Entry& c = cur.entries[i];
            while (j < prev.count && (prev.entries[j].address < c.address ||
                                      (prev.entries[j].address == c.address && prev.entries[j].kind < c.kind)))
                ++j;
            const bool partner = j < prev.count && prev.entries[j].address == c.address &&
                                 prev.entries[j].kind == c.kind && prev.entries[j].tag == c.tag;
            if (!partner) {
                ++unmatched;
            } else if (pair_passes(prev.entries[j], c, m, max_angle)) {
                set->pairs[set->pair_count++] = Pair{j, i};
                set->partner[i] = int32_t(j);
            } else {
                ++rejected;
            }
        }
    } else {
        unmatched = cur.count;
    }
    if (stats != nullptr) *stats = PSXMotionStats{cur.count, set->pair_count, rejected, unmatched, set->gap};
    return set->pair_count;
}

extern "C" void psx_motion_apply(PSXMotionSet* set, double t) {
    if (set == nullptr) return;
    const Buffer& cur = set->buffers[set->current];
    const Buffer& prev = set->buffers[1 - set->current];
    for (uint32_t k = 0; k < set->pair_count; ++k) {
        const Entry& c = cur.entries[set->pairs[k].current];
        int32_t v[12];
        blend_entry(prev.entries[set->pairs[k].previous], c, t, v);
        write_entry(c.kind, c.address, v);
    }
}

extern "C" int psx_motion_blend_at(PSXMotionSet* set, uint8_t kind, uint32_t address, void* out, double t) {
    if (set == nullptr || out == nullptr || !set->buffers[set->current].valid) return -1;
    const Buffer& cur = set->buffers[set->current];
    int32_t index = -1;
    if (cur.sorted) {
        Entry key{address, 0, 0, kind, {}};
        const Entry* at = std::lower_bound(cur.entries, cur.entries + cur.count, key,
                                           [](const Entry& a, const Entry& b) {
                                               return a.address != b.address ? a.address < b.address : a.kind < b.kind;
                                           });
        if (at != cur.entries + cur.count && at->address == address && at->kind == kind)
            index = int32_t(at - cur.entries);
    } else {
        for (uint32_t i = cur.count; i-- > 0;)
            if (cur.entries[i].address == address && cur.entries[i].kind == kind) {
                index = int32_t(i);
                break;
            }
    }
    if (index < 0) return -1;
    const Entry& c = cur.entries[index];
    int32_t v[12];
    std::copy(c.v, c.v + 12, v);
    const int blended = cur.sorted && set->partner[index] >= 0 ? 1 : 0;
    if (blended) blend_entry(set->buffers[1 - set->current].entries[set->partner[index]], c, t, v);
    if (kind == PSX_MOTION_MATRIX || kind == PSX_MOTION_TRANSLATION || kind == PSX_MOTION_ROTATION) {
        *static_cast<PSXMotionMatrix*>(out) = to_matrix(v);
    } else {
        std::copy(v, v + (kind == PSX_MOTION_WORD ? 1 : 3), static_cast<int32_t*>(out));
    }
    return blended;
}

extern "C" int psx_motion_blend_matrix(const PSXMotionMatrix* a, const PSXMotionMatrix* b, PSXMotionMatrix* out,
                                       double t, double max_angle) {
    if (a == nullptr || b == nullptr || out == nullptr) return 0;
    int32_t ra[9], rb[9], r[9];
    for (int i = 0; i < 9; ++i) ra[i] = a->rotation[i], rb[i] = b->rotation[i];
    if (!blend_rotation(ra, rb, t, max_angle, r)) {
        *out = *b;
        return 0;
    }
    PSXMotionMatrix m{};
    for (int i = 0; i < 9; ++i) m.rotation[i] = int16_t(r[i]);
    for (int i = 0; i < 3; ++i) m.translation[i] = lerp(a->translation[i], b->translation[i], t);
    *out = m;
    return 1;
}

extern "C" void psx_motion_read_matrix(uint32_t address, PSXMotionMatrix* out) {
    if (out == nullptr) return;
    *out = PSXMotionMatrix{};
    for (uint32_t i = 0; i < 9; ++i) out->rotation[i] = int16_t(half(address + 2 * i));
    for (uint32_t i = 0; i < 3; ++i) out->translation[i] = word(address + 20 + 4 * i);
}

extern "C" void psx_motion_write_matrix(uint32_t address, const PSXMotionMatrix* matrix, int with_rotation) {
    if (matrix == nullptr) return;
    if (with_rotation)
        for (uint32_t i = 0; i < 9; ++i) psx_mod_write_half(address + 2 * i, uint16_t(matrix->rotation[i]));
    for (uint32_t i = 0; i < 3; ++i) psx_mod_write_word(address + 20 + 4 * i, uint32_t(matrix->translation[i]));
}
