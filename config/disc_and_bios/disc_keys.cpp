// Hands disc identification the serial key and TOC fingerprint of the disc-resolution code.
#include "config/disc_and_bios/disc_keys.h"

#include "config/disc_and_bios/disc_content.h"
#include "config/disc_and_bios/disc_roster.h"
#include "devices/cdrom/disc_identity.h"

void disc_keys_install_identify_services() {
    PSXZorvV4::identify_disc_set_resolution_services(PSXZorvV4::disc_roster_serial_key, PSXZorvV4::disc_toc_fingerprint);
}
