// Stand-in until OpenGL frame generation is built: the frame-generation source table (the
// camera-space origin of every projected vertex) is never created and records nothing.
#include "gpu/gte/gte_fg_source.h"

#include "gpu/gte/gte_hooks.h"

extern "C" int gte_fg_source_enabled(void) { return (g_gte_hooks & GTE_HOOKS_FG_SOURCE) != 0; }

namespace PSXZorv::GTE {

void fgsrc_note(uint32_t, uint32_t, const GTEVector&, const GTEState&) {}

}  // namespace PSXZorv::GTE
