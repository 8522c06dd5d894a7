// CD-ROM drive: the services of the areas above it, reached through one registered record.
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_drive.h"

static CdromHostHooks s_hooks = {};

extern "C" void cdrom_set_host_hooks(const CdromHostHooks* hooks) {
    s_hooks = hooks != nullptr ? *hooks : CdromHostHooks{};
}

int cd_netplay_active(void) { return s_hooks.netplay_active != nullptr ? s_hooks.netplay_active() : 0; }
int cd_resimulating(void) { return s_hooks.resimulating != nullptr ? s_hooks.resimulating() : 0; }
int cd_bisect_active(void) { return s_hooks.cd_bisect_active != nullptr ? s_hooks.cd_bisect_active() : 0; }
uint32_t cd_sim_tick(void) { return s_hooks.sim_tick != nullptr ? s_hooks.sim_tick() : 0; }
void cd_set_disc_scope(uint32_t scope) {
    if (s_hooks.savestate_set_disc_scope != nullptr) s_hooks.savestate_set_disc_scope(scope);
}
uint32_t cd_guest_ra(void) { return s_hooks.guest_ra != nullptr ? s_hooks.guest_ra() : 0; }
void cd_audio_trace(uint32_t kind, uint32_t lba, uint32_t word) {
    if (s_hooks.audio_trace_event != nullptr) s_hooks.audio_trace_event(kind, lba, word);
}
