// Bulk RAM write: up to 1,024 bytes given as a hex string, written into main RAM by the host.
#pragma once

extern "C" {

// Reads "hex" and "addr" from the request text and writes the bytes through the host write;
// returns null on success, else the first failing check's text (nothing is written then).
const char* debug_bulk_write(const char* request);

}  // extern "C"
