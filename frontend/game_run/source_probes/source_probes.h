// Source-capture probes of the reference GPU model's CPU boundaries: per-return files and RAM
// dumps in the input-route capture folder, a boundary-by-boundary trace of a cycle window and a
// survey reported at exit. Switches are read once, on first use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/cpu_state.h"

// Installs the probes and the input route's end at the model's boundaries (after the model starts).
void source_probes_start(void);

// ---- switches and files ----

// The parsed form of a switch, or why it is refused.
struct ProbeWindow {
    uint64_t start = 0;
    uint64_t end = 0;
};
// PSX_SOURCE_*_MAX_FRAMES: unset is 20,000; else a decimal number from 1 to limit. 0 when refused.
uint32_t probe_parse_maximum(const char* text, uint32_t limit);
// "start,end" in decimal cycles with 0 < end - start <= 1,000,000; false when refused.
bool probe_parse_window(const char* text, ProbeWindow* out);
// Comma-separated return numbers, each 1..maximum, at most 64, no duplicates or empty items.
bool probe_parse_snapshots(const char* text, uint32_t maximum, uint32_t* out, uint32_t* count);

// Stops the process on a configuration or probe error (the run never goes on without its output).
[[noreturn]] void probe_stop(const char* what);
// "1" exactly.
bool probe_switch_on(const char* name);
// The maximum named by the switch, stopping the process when it is refused.
uint32_t probe_maximum(const char* name);
// The capture folder (read at every call); null when unset.
const char* probe_capture_dir(void);
// Creates name in the capture folder, exclusively; stops the process when it cannot.
FILE* probe_create(const char* name);
// The boundary window of PSX_SOURCE_CPU_BOUNDARY_WINDOW (read once); false when none is set.
bool probe_window(ProbeWindow* out);
bool probe_window_contains(uint64_t cycle);
// Tests only: the switches are read again.
void probe_switches_reset_for_test(void);

// ---- the probes ----

// The five per-return files of PSX_SOURCE_CPU_RETURN_PROBE and mdec-boundary.bin.
void return_probe_rows(CPUState* cpu, uint32_t pc, uint64_t cycle, uint32_t return_number);
// The return number the CPU return probe saw last (0 before its first row).
uint32_t return_probe_last_return(void);
// cd-history.tsv, dma-history.tsv and spu-boundary.tsv of PSX_SOURCE_DEVICE_HISTORY_PROBE: the
// records since the last call, stamped with return_number.
void source_device_history_probe(uint32_t return_number);
// Every 4,096 guest cycles the history probe runs with the last return + 1.
void device_history_periodic(uint64_t cycle);
// ram-pages.tsv and the RAM dumps of PSX_SOURCE_RAM_PAGE_PROBE.
void ram_probe_rows(uint32_t return_number, uint64_t cycle);
// 64-bit FNV-1a of bytes.
uint64_t probe_fnv1a64(const uint8_t* data, size_t size);
// cpu-boundary.tsv: one row for a boundary inside the window; closed once the window is passed.
void boundary_trace_row(CPUState* cpu, uint32_t pc, uint64_t cycle);
// A TAS checkpoint's record, written into its manifest.
struct TasCheckpoint {
    uint32_t frame, requested_frame;
    uint64_t input_consumed, cycle, ram_digest;
    uint32_t bios_checksum, entry_pc;
    uint64_t state_bytes, observer_bytes;
    char config_digest[65], exe_sha256[65], route_sha256[65];
    char card1_sha256[65], card2_sha256[65], input_observer_sha256[65];
    int disc_number;
};
// The TAS checkpoint of PSX_TAS_SAVE_STATE_AT at a frame return (or the deferred one).
void tas_checkpoint_at_return(CPUState* cpu, uint32_t return_number, uint64_t cycle);
// "%s.json" beside the state file, only when it does not exist yet; 1 written, else 0 (a state
// path of 4,097 characters or more is refused).
int source_tas_stateio_manifest_write(const char* manifest_path, const TasCheckpoint& record, const char* state_path,
                                      const char* state_sha256);
// Double quote and backslash escaped with a backslash, control characters as \u00XX.
std::string tas_json_escape(const char* text);
// The survey of PSX_E_SURVEY: one return counted; its report is registered with atexit.
void survey_count_return(void);
void e_survey_report(void);
// Tests only: the files closed and the state cleared, all probes or one.
void source_probes_reset_for_test(void);
void return_probe_reset_for_test(void);
void ram_probe_reset_for_test(void);
void boundary_trace_reset_for_test(void);
void survey_reset_for_test(void);
void device_history_reset_for_test(void);
void tas_checkpoint_reset_for_test(void);
