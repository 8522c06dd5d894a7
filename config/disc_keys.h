// Disc serial keys and TOC fingerprints of the disc-resolution subsystem.
#pragma once

#include <string>

namespace PS1 {
class ISOReader;
}

// Letters and digits upper-cased; four letters (five when the fifth is a letter) and at least five
// digits give "ABCD-12345", anything else the input upper-cased.
std::string disc_roster_serial_key(const std::string& serial);

// SHA-256, in lower-case hex, of the text listing the reader's tracks and lead-out.
std::string disc_toc_fingerprint(PS1::ISOReader& reader);

// Registers the two functions above with disc identification.
void disc_keys_install_identify_services();
