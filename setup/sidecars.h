// Sidecar files of the setup host (disc.cfg, bios.cfg), the hand-over copies into the product's
// folder, and the diagnostic product.
#pragma once

#include <string>
#include <vector>

// Replaces the file with the text and a line feed (atomic write); an empty text removes it.
void write_line_file(const std::string& path, const std::string& text);
void write_sidecar_near_exe(const std::string& exe, const char* name, const std::string& text);
// ROOT, beside the product and beside BUILD/NAME.
void write_sidecar_everywhere(const char* name, const std::string& text);

// A null BIOS leaves the BIOS choice alone; an empty one chooses the open BIOS.
int host_persist_setup(void* caller, const char* disc, const char* bios);
int host_persist_setup_discs(void* caller, const char* const* discs, int count, const char* bios);
void persist_relaunch_sidecars(const std::string& product, const char* disc);
void sync_project_disc_cfg_to_product(const std::string& product);
void sync_project_settings_to_product(const std::string& product);

bool diagnostic_requested(int argc, char** argv);
bool resolve_diagnostic_exe_path(std::string* out);
bool diagnostic_build_present();
bool host_build_diagnostic_on_demand(std::string* product, std::string* error);
