// Hands disc identification the serial key and TOC fingerprint of the disc-resolution code.
#pragma once

void disc_keys_install_identify_services();
