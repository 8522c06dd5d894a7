// Guest clock scale: the divisor applied to guest charges, its reciprocal and the gates.
#include "runtime/clock/clock_scale.h"

extern "C" {
uint32_t g_psx_gcs_recip_q16 = 0x10000;
uint32_t g_psx_gcs_frac = 0;
int g_psx_gcs_batch = 0;
}

namespace {
struct GcsPredicate {
    uint32_t address;
    uint32_t width;
    uint32_t mask;
    uint32_t value;
};
}  // namespace

enum : uint32_t { GCS_MAX_PREDICATES = 8, GCS_MAX_DIVISOR = 64 };

static uint32_t s_configured = 1;
static uint32_t s_effective = 1;
static int s_gated = 0;
static int s_gate_open = 0;
static int s_ram_match = 0;
static GcsPredicate s_predicates[GCS_MAX_PREDICATES];
static uint32_t s_predicate_count = 0;
static PsxGcsRamReader s_reader = nullptr;
static int (*s_mod_scope)(void) = nullptr;

// Touches the reciprocal and the fraction only when the effective divisor changes.
static void gcs_rederive(void) {
    uint32_t d = s_configured;
    if (s_gated && !s_gate_open) {
        d = 1;
    } else if (s_predicate_count != 0 && !s_ram_match) {
        d = 1;
    }
    if (d == s_effective) return;
    s_effective = d;
    g_psx_gcs_recip_q16 = d == 1 ? 0x10000u : (0x10000u + d / 2) / d;
    g_psx_gcs_frac = 0;
}

extern "C" void psx_guest_cycle_scale_set(uint32_t divisor) {
    s_configured = divisor < 1 ? 1 : (divisor > GCS_MAX_DIVISOR ? GCS_MAX_DIVISOR : divisor);
    gcs_rederive();
}

extern "C" void psx_guest_cycle_scale_set_gated(int gated) {
    s_gated = gated != 0;
    gcs_rederive();
}

extern "C" void psx_guest_cycle_scale_gate_open(int open) {
    s_gate_open = open != 0;
    gcs_rederive();
}

extern "C" int psx_mod_set_guest_cycle_scale_gate(int open) {
    if (s_mod_scope != nullptr && s_mod_scope() != 0) return 0;
    psx_guest_cycle_scale_gate_open(open);
    return 1;
}

extern "C" void psx_guest_cycle_scale_set_mod_scope_hook(int (*in_scope)(void)) { s_mod_scope = in_scope; }

extern "C" void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReader reader) { s_reader = reader; }

extern "C" int psx_guest_cycle_scale_ram_gate_add(uint32_t address, uint32_t width, uint32_t mask,
                                                  uint32_t value) {
    if (s_predicate_count >= GCS_MAX_PREDICATES) return 0;
    if (width != 1 && width != 2 && width != 4) return 0;
    uint32_t phys = address & 0x1FFFFFFFu;
    if (phys % width != 0 || phys >= 0x00800000u) return 0;
    uint32_t width_mask = width == 4 ? 0xFFFFFFFFu : (1u << (width * 8)) - 1u;
    GcsPredicate* p = &s_predicates[s_predicate_count++];
    p->address = phys;
    p->width = width;
    p->mask = mask & width_mask;
    p->value = value & p->mask;
    s_ram_match = 0;
    gcs_rederive();
    return 1;
}

extern "C" void psx_guest_cycle_scale_ram_gate_clear(void) {
    s_predicate_count = 0;
    s_ram_match = 0;
    gcs_rederive();
}

extern "C" void psx_guest_cycle_scale_vblank(void) {
    if (s_predicate_count == 0 || s_reader == nullptr) return;
    int match = 1;
    for (uint32_t i = 0; i < s_predicate_count; ++i) {
        const GcsPredicate* p = &s_predicates[i];
        if ((s_reader(p->address, p->width) & p->mask) != p->value) {
            match = 0;
            break;
        }
    }
    if (match != s_ram_match) {
        s_ram_match = match;
        gcs_rederive();
    }
}

extern "C" uint32_t psx_guest_cycle_scale(void) { return s_effective; }
extern "C" uint32_t psx_mod_guest_cycle_scale(void) { return s_effective; }
extern "C" uint32_t psx_guest_cycle_scale_config(void) { return s_configured; }

extern "C" void psx_guest_cycle_scale_snapshot(uint32_t* out) {
    if (out == nullptr) return;
    out[0] = g_psx_gcs_frac;
    out[1] = static_cast<uint32_t>(s_gate_open);
    out[2] = static_cast<uint32_t>(s_ram_match);
}

extern "C" void psx_guest_cycle_scale_restore(const uint32_t* record) {
    if (record == nullptr) return;
    s_gate_open = record[1] != 0;
    s_ram_match = record[2] != 0;
    gcs_rederive();
    g_psx_gcs_frac = g_psx_gcs_recip_q16 == 0x10000u ? 0 : record[0];
}

extern "C" uint32_t psx_guest_cycle_scale_apply(uint32_t n) {
    if (g_psx_gcs_recip_q16 == 0x10000u) return n;
    uint64_t t = static_cast<uint64_t>(n) * g_psx_gcs_recip_q16 + g_psx_gcs_frac;
    g_psx_gcs_frac = static_cast<uint32_t>(t & 0xFFFFu);
    return static_cast<uint32_t>(t >> 16);
}

extern "C" void psx_guest_cycle_scale_reset_for_test(void) {
    s_configured = s_effective = 1;
    s_gated = s_gate_open = s_ram_match = 0;
    s_predicate_count = 0;
    s_reader = nullptr;
    s_mod_scope = nullptr;
    g_psx_gcs_recip_q16 = 0x10000;
    g_psx_gcs_frac = 0;
    g_psx_gcs_batch = 0;
}
