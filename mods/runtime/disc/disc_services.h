// Mod runtime services for the mounted disc: appended extent, CD-audio tracks and sector patches.
#pragma once

#include <cstdint>

extern "C" {

uint32_t mod_runtime_disc_extent_start(void);
uint32_t mod_runtime_disc_sector_count(uint32_t stock_count);
int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buffer, int length);
void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buffer, int length);
int mod_runtime_cdda_track_count(void);
uint32_t mod_runtime_cdda_track_start(int track);
int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buffer, int length, uint32_t* source_lba);

// Registers the services above with the disc access functions of the drive.
void mod_runtime_install_disc_services(void);

}  // extern "C"
