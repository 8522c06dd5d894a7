// The product's memory-card service: drafts of the two 128 KiB card images, edited save by save and
// written back only after verified backups, behind the launcher's card-service table.
#pragma once

#include "launcher/card_manager/card_records.h"

extern "C" {

// The table the game information hands to the launcher (version 1).
const ZorvLauncherCCardService* psx_card_service(void);

}  // extern "C"
