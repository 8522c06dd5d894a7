// Frame-generation source table: the camera-space origin of every projected vertex.
// Frame generation has no renderer yet, so the table is never created.
#include "gpu/gte/gte_fg_source.h"

extern "C" int gte_fg_source_enabled(void) { return 0; }

namespace PSXZorv::GTE {

void fgsrc_note(uint32_t, uint32_t, const GTEVector&, const GTEState&) {}

}  // namespace PSXZorv::GTE
