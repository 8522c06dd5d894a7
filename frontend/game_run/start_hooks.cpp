// Game-run start hooks: the text image guard, the guest clock scaling's RAM reader, the
// runtime's host spans and the device services of the GPU, the GTE, the drive and the serial port.
#include "frontend/game_run/start_hooks.h"

#include <cstdio>
#include <cstdlib>

#include "devices/audio/audio_trace.h"
#include "devices/cdrom/boot_image.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/disc_access.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_diag.h"
#include "debug/server/debug_server.h"
#include "frontend/frame_loop/telemetry/card_data_writes.h"
#include "frontend/frame_loop/telemetry/card_read_summary.h"
#include "frontend/frame_loop/telemetry/host_spans.h"
#include "frontend/startup/reports/crash_trace.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/gte/gte_interp_ops.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/host_enhancements.h"
#include "mods/runtime/mod_counters.h"
#include "mods/runtime/video/mod_texture_banks.h"
#include "mods/runtime/video/mod_texture_packets.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/plugin_activation.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/exec_state.h"
#include "runtime/host_span_hooks.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/fntrace.h"
#include "state/netplay.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/savestate_slots.h"
#include "state/savestates/source_stateio.h"
#include "state/selfcheck.h"
#include "text/dispatch/xlate_dispatch.h"
#include "text/report/xlate_report.h"

namespace {

constexpr long kExeHeaderBytes = 2048;

// The executable's bytes after its header, allocated with malloc; null when it cannot be read or
// holds nothing past the header.
uint8_t* read_local_text(const std::string& path, uint32_t* length) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    uint8_t* text = nullptr;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > kExeHeaderBytes && std::fseek(file, kExeHeaderBytes, SEEK_SET) == 0) {
            const size_t body = size_t(size - kExeHeaderBytes);
            text = static_cast<uint8_t*>(std::malloc(body));
            if (text && std::fread(text, 1, body, file) == body) {
                *length = uint32_t(body);
            } else {
                std::free(text);
                text = nullptr;
            }
        }
    }
    std::fclose(file);
    return text;
}

// The coherence keeps its own copy.
void register_text(uint8_t* text, uint32_t length, uint32_t load_address) {
    dirty_ram_register_text_image(load_address & 0x1FFFFFFFu, text, length);
    std::free(text);
}

}  // namespace

void arm_text_image_guard(const std::string& local_exe, uint32_t load_address, const std::string& disc) {
    uint32_t length = 0;
    if (!local_exe.empty()) {
        if (uint8_t* text = read_local_text(local_exe, &length)) {
            register_text(text, length, load_address);
            std::printf("psxzorv: text image guard armed (0x%08X..0x%08X, local EXE)\n", load_address,
                        load_address + length);
            return;
        }
    }
    std::string name;
    if (uint8_t* text = psx_read_disc_boot_image("", disc, &length, &name)) {
        register_text(text, length, load_address);
        std::printf("psxzorv: text image guard armed (0x%08X..0x%08X, disc %s)\n", load_address, load_address + length,
                    name.c_str());
        return;
    }
    std::printf("psxzorv: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \u2014 no statically "
                "compiled game function will run; the game's own code is interpreted\n");
}

extern "C" uint32_t gcs_gate_read_ram(uint32_t address, uint32_t width) {
    if (!g_psx_ram || g_psx_ram_size == 0 || width == 0) return 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < width && i < 4; ++i) {
        value |= uint32_t(g_psx_ram[(address + i) % g_psx_ram_size]) << (8 * i);
    }
    return value;
}

// Disc reads' spans into the host span ring.
static void disc_read_span_end(uint16_t kind, uint64_t start, uint32_t lba) {
    host_span_end(kind, start, lba);
}

extern "C" void register_device_host_hooks(void) {
    dirty_ram_text_set_source_mismatch_fn(psx_text_source_mismatch);
    psx_host_span_set_hooks(host_span_begin, host_span_end);
    iso_set_host_span_hooks(host_span_begin, disc_read_span_end);
    GpuHostHooks gpu = {};
    gpu.mdec_recently_active = mdec_recently_active;
    gpu.netplay_active = psx_netplay_active;
    gpu.hold_present_for_card = sio_hold_present_for_card;
    gpu.netplay_sticky_block_pc = psx_netplay_rb_sticky_bb_pc;
    gpu.mod_texture_packet_bank = mod_texture_packet_bank;
    gpu.mod_texture_packet_precision = mod_texture_packet_precision;
    gpu.mod_texture_bank_pixels = mod_texture_bank_pixels;
    gpu.mod_texture_bank_batchable = mod_texture_bank_batchable;
    gpu.mod_netplay_requires_texture_banks = psx_mod_netplay_requires_texture_banks;
    gpu.mod_on_vblank = mod_runtime_on_vblank;
    gpu.mod_counter_add = psx_mod_counter_add;
    gpu.current_function = &g_debug_current_func_addr;
    gpu.debug_cpu = &debug_cpu_ptr;
    gpu.text_vram_upload = text_xlate_vram_upload;
    gpu_set_host_hooks(&gpu);
    // Interpreted COP2 words (code outside the translated text) reach the GTE through these.
    gte_register_interpreter_ops();
    g_fntrace_text_hook = text_xlate_on_dispatch;
    PsxDmaServiceHooks dma = {};
    dma.gpu_timeline_note = gpu_timeline_note;
    dma.psx_mod_host_output_scope = psx_mod_host_output_scope;
    dma.current_function = [] { return g_debug_current_func_addr; };
    dma_register_services(&dma);
    // The drive reads at the game's speed from its entry on; a boot-state capture asked for is
    // written there.
    g_fntrace_game_start_steps = [](const CPUState* cpu) {
        cdrom_notify_game_started();
        boot_state_trigger_capture(cpu);
    };
    CdromHostHooks drive = {};
    drive.audio_trace_event = audio_trace_event;
    drive.savestate_set_disc_scope = [](uint32_t scope) { savestate_set_disc_scope(int(scope)); };
    drive.guest_ra = debug_guest_ra;
    drive.netplay_active = psx_netplay_active;
    drive.resimulating = [] { return psx_netplay_is_resimulating() != 0 || psx_selfcheck_resim_active() != 0 ? 1 : 0; };
    drive.cd_bisect_active = psx_netplay_cd_bisect_active;
    drive.sim_tick = [] { return uint32_t(psx_netplay_sim_tick()); };
    cdrom_set_host_hooks(&drive);
    SioCardDiagHooks card = {};
    card.read_done = card_read_summary_record;
    card.data_byte = card_data_writes_arm;
    sio_set_card_diag_hooks(&card);
}
