// What the BIOS verdict means for the screens: the PLAY-time prompt, the setup wizard's BIOS step and
// its blockers, and the texts of BIOS preparation.
#pragma once

#include "launcher/model/launcher_model.h"

extern "C" {

int launcher_model_bios_applies(const LauncherModel* m);
int launcher_model_bundled_bios_offered(const LauncherModel* m);
int launcher_model_bios_missing(const LauncherModel* m);
int launcher_model_setup_bios_blocks_generate(const LauncherModel* m);
int launcher_model_bios_blocks_play(const LauncherModel* m);
void launcher_model_bios_play_prompt(LauncherModel* m);
void launcher_model_bios_play_use_openbios(LauncherModel* m);
void launcher_model_bios_play_cancel(LauncherModel* m);
int launcher_model_setup_media_confirm_only(const LauncherModel* m);
int launcher_model_setup_needs_bios_regen(const LauncherModel* m);
int launcher_model_bios_prepare_available(const LauncherModel* m);
const char* launcher_model_bios_prepare_title(const LauncherModel* m);
const char* launcher_model_bios_prepare_note(const LauncherModel* m);
const char* launcher_model_bios_prepare_button(const LauncherModel* m);
// Why the wizard cannot start the BIOS step yet, or null.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m);
int launcher_model_can_start_bios_regen(const LauncherModel* m);
void launcher_model_setup_start_bios_regen(LauncherModel* m);
// Adopts the retail BIOS awaiting confirmation as an uncommitted change and starts its preparation.
void launcher_model_bios_confirm_accept(LauncherModel* m);
void launcher_model_bios_play_generate(LauncherModel* m);

}  // extern "C"

// The BIOS change made for a job: kept when the job succeeds, put back when it fails.
void launcher_bios_change_commit(LauncherModel* m);
void launcher_bios_change_revert(LauncherModel* m);
