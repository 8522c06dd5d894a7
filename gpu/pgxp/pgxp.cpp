// Precise geometry: shadow storage, settings, invalidation, suppression and the projective scope.
#include "gpu/pgxp/pgxp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/pgxp/pgxp_cpu.h"
#include "gpu/pgxp/pgxp_internal.h"
#include "gpu/pgxp/pgxp_words.h"
#include "runtime/memory/memory.h"

namespace pgxp {

Shadows g;

void advance_generation() {
    if (++g.generation != 0) return;
    checkpoint_note_wrap();
    if (g.table) std::memset(g.table, 0, sizeof(PGXPValue) * kTableEntries);
    std::memset(g.scratch, 0, sizeof g.scratch);
    std::memset(g.cpu, 0, sizeof g.cpu);
    std::memset(g.gte_data, 0, sizeof g.gte_data);
    std::memset(g.gte_ctrl, 0, sizeof g.gte_ctrl);
    std::memset(g.cpu_s, 0, sizeof g.cpu_s);
    std::memset(g.gte_data_s, 0, sizeof g.gte_data_s);
    std::memset(g.gte_ctrl_s, 0, sizeof g.gte_ctrl_s);
    g.generation = 1;
}

}  // namespace pgxp

using namespace pgxp;

namespace {

// The interpreter's hooks and the bus's invalidation follow the enable; the GTE's calls too.
void wire_hooks() {
    gte_hooks_set(GTE_HOOKS_PGXP, g.enabled);
    gte_projection_hook_refresh();
    pgxp_cpu_hooks_install(g.enabled);
    memory_set_pgxp_invalidate_hook(g.enabled ? pgxp_invalidate_word : nullptr);
}

void set_active() { g.active = g.enabled && g.suppress == 0; }

}  // namespace

extern "C" void pgxp_invalidate_all(void) {
    if (g.suppress != 0) {
        g.pending = 1;
        return;
    }
    advance_generation();
}

extern "C" void pgxp_set_enabled(int on) {
    bool allocated = false;
    if (on) {
        allocate_store_ring();
        if (!g.table) {
            g.table = static_cast<PGXPValue*>(std::calloc(kTableEntries, sizeof(PGXPValue)));
            if (g.table) allocated = true;
            else on = 0;
        }
    }
    const int enabled = on != 0;
    if (!allocated && enabled == g.enabled) return;
    g.enabled = enabled;
    pgxp_invalidate_all();
    set_active();
    wire_hooks();
}

extern "C" int pgxp_enabled(void) { return g.enabled; }
extern "C" int pgxp_active(void) { return g.active; }
extern "C" void pgxp_set_cpu_mode(int on) { g.cpu_mode = on != 0; }
extern "C" int pgxp_cpu_mode(void) { return g.cpu_mode; }

extern "C" void pgxp_set_projection_tracking(int on) {
    if ((on != 0) == (g.projection_tracking != 0)) return;
    g.projection_tracking = on != 0;
    pgxp_invalidate_all();
    gte_projection_hook_refresh();
}

extern "C" int pgxp_projection_tracking(void) { return g.projection_tracking; }
extern "C" void pgxp_set_tolerance(float tolerance) { g.tolerance = tolerance; }
extern "C" float pgxp_tolerance(void) { return g.tolerance; }
extern "C" void pgxp_set_position_fallback(int on) { g.position_fallback = on != 0; }
extern "C" int pgxp_position_fallback(void) { return g.position_fallback; }
extern "C" void pgxp_set_preserve_projection(int on) {
    g.preserve_projection = on != 0;
    gte_projection_hook_refresh();
}
extern "C" int pgxp_preserve_projection(void) { return g.preserve_projection; }
extern "C" void pgxp_set_culling(int on) { g.culling = on != 0; }
extern "C" int pgxp_culling(void) { return g.culling; }

extern "C" void pgxp_suppress_begin(void) {
    ++g.suppress;
    g.active = 0;
}

extern "C" void pgxp_suppress_end(void) {
    if (g.suppress == 0) return;
    if (--g.suppress == 0) {
        if (g.pending) {
            g.pending = 0;
            advance_generation();
        }
        g.active = g.enabled;
    }
}

extern "C" int pgxp_projective_scope_begin(PgxpProjectiveScope* scope) {
    if (!scope || scope->open) return 0;
    scope->was_enabled = g.enabled;
    scope->saved_cpu_mode = g.cpu_mode;
    if (!g.enabled) {
        pgxp_set_enabled(1);
        if (!g.enabled) {
            g.cpu_mode = scope->saved_cpu_mode;
            return 0;
        }
    }
    g.cpu_mode = 1;
    scope->open = 1;
    return 1;
}

extern "C" void pgxp_projective_scope_end(PgxpProjectiveScope* scope) {
    if (!scope || !scope->open) return;
    g.cpu_mode = scope->saved_cpu_mode != 0;
    if (!scope->was_enabled && g.enabled) {
        g.enabled = 0;
        pgxp_invalidate_all();
        g.active = 0;
        wire_hooks();
    }
    scope->open = 0;
}

extern "C" int pgxp_debug_shadow(int kind, uint32_t key, int* live_out, uint32_t* value, uint32_t* flags, int32_t* x,
                                 int32_t* y, uint32_t* z) {
    const PGXPValue* s = nullptr;
    if (kind == 0) s = (key & 3) == 0 ? slot_of(key, nullptr) : nullptr;
    else if (kind == 1 && key < 34) s = &g.cpu[key];
    else if (kind == 2 && key < 32) s = &g.gte_data[key];
    if (!s) return 0;
    if (live_out) *live_out = live(*s);
    if (value) *value = s->value;
    if (flags) *flags = s->flags;
    if (x) *x = s->x;
    if (y) *y = s->y;
    if (z) *z = s->z;
    return 1;
}

extern "C" uint32_t pgxp_test_generation(void) { return g.generation; }
extern "C" void pgxp_test_set_generation(uint32_t generation) { g.generation = generation; }
extern "C" uint32_t pgxp_test_suppress_depth(void) { return g.suppress; }
extern "C" int pgxp_test_active(void) { return g.active; }

extern "C" void pgxp_test_seed_gte_sxy(int index, uint32_t value, int32_t x, int32_t y, uint32_t z, int live_flag) {
    if (index < 0 || index > 3) return;
    PGXPValue& s = g.gte_data[12 + index];
    s.x = x;
    s.y = y;
    s.z = uint16_t(z);
    s.flags = z != 0 ? 7 : 3;
    s.value = value;
    s.generation = live_flag ? g.generation : 0;
}

extern "C" int pgxp_test_get_gte_sxy(int index, uint32_t* value, int32_t* x, int32_t* y, uint32_t* z, int* live_out) {
    if (index < 0 || index > 3) return 0;
    const PGXPValue& s = g.gte_data[12 + index];
    if (value) *value = s.value;
    if (x) *x = s.x;
    if (y) *y = s.y;
    if (z) *z = s.z;
    if (live_out) *live_out = live(s) && (s.flags & (PGXP_X_VALID | PGXP_Y_VALID)) != 0;
    return 1;
}
