// Frame-generation source table: the camera-space origin of every projected vertex.
// Frame generation has no renderer yet, so the table is never created and records nothing.
#include "gpu/gte/gte_fg_source.h"

#include "gpu/gte/gte_hooks.h"

extern "C" int gte_fg_source_enabled(void) { return (g_gte_hooks & GTE_HOOKS_FG_SOURCE) != 0; }

namespace PSXZorv::GTE {

void fgsrc_note(uint32_t, uint32_t, const GTEVector&, const GTEState&) {}

}  // namespace PSXZorv::GTE
