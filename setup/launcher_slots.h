// The setup host's slots in the launcher's game-information record: first-run setup, rebuild,
// toolchain, persistence and the disc-verify wrapper.
#pragma once

#include "launcher/model/launcher_records.h"
#include "setup/host_state.h"

extern "C" {
// Fills the setup-host slots of the record from kCodegenConfig; returns 0.
int psx_game_codegen_setup_apply(ZorvLauncherCGameInfo* info);
// 1 when the title's force-setup variable asks for first-run setup on every start.
int psx_game_codegen_setup_forced(void);
}

int psxzorv_codegen_host_apply(ZorvLauncherCGameInfo* info, const PsxZorvCodegenConfig* config);

// Calls the verifier the record held before the apply step; turns a disc the SDK refused into
// verdict 3 with a launcher note.
int host_disc_verify(const char* path, ZorvLauncherCDiscVerify* out);
