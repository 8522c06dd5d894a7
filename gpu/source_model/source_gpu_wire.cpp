// Reference GPU model wire forms: the 160-byte raster wire, the 384-byte service wire with its
// validating parser, and the 552-byte runtime snapshot.
#include <cstring>

#include "gpu/source_gpu.h"
#include "gpu/source_model/source_gpu_model.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/interrupts_snapshot.h"
#include "runtime/pst_writer.h"

enum : uint32_t {
    RASTER_RECORD_BYTES = 80,
    RASTER_WIRE_BYTES = 160,
    SERVICE_WIRE_BYTES = 384,
    SNAPSHOT_HEAD_BYTES = 8,  // magic and version, then the service wire and the raster wire
    SNAPSHOT_MAGIC = 0x31524753u,  // "SGR1"
    SNAPSHOT_VERSION = 3,
    TRANSFER_LIMIT = 0x40000,
};

extern "C" uint32_t source_gpu_raster_wire_bytes(void) { return RASTER_WIRE_BYTES; }
extern "C" uint32_t source_gpu_service_wire_bytes(void) { return SERVICE_WIRE_BYTES; }

extern "C" void source_gpu_raster_wire_write(uint8_t* out) {
    if (out == nullptr) return;
    input_route_raster_wire_write(&g_source_gpu.cpu_raster, out);
    input_route_raster_wire_write(&g_source_gpu.draw_raster, out + RASTER_RECORD_BYTES);
}

extern "C" int source_gpu_raster_wire_read(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size != RASTER_WIRE_BYTES) return 0;
    RasterState cpu{}, draw{};
    if (!input_route_raster_record_read(data, &cpu) || !input_route_raster_record_read(data + RASTER_RECORD_BYTES, &draw))
        return 0;
    g_source_gpu.cpu_raster = cpu;
    g_source_gpu.draw_raster = draw;
    return 1;
}

static void put32(uint8_t* p, uint32_t v) { pst_store_u32(p, v); }
static uint32_t get32(const uint8_t* p) { return pst_load_u32(p); }

static void service_write(const SourceGpuService& s, uint8_t* out) {
    std::memset(out, 0, SERVICE_WIRE_BYTES);
    pst_store_u64(out + 0, s.service_cycle);
    pst_store_u64(out + 8, s.raster_deadline);
    pst_store_u64(out + 16, s.command_deadline);
    pst_store_u64(out + 24, s.boundary_cycle);
    put32(out + 32, s.boundary_armed);
    put32(out + 36, s.boundary_pending);
    put32(out + 40, s.frame_returns);
    put32(out + 44, static_cast<uint32_t>(s.budget));
    put32(out + 48, s.fifo_count);
    put32(out + 52, s.phase);
    put32(out + 56, s.current_cmd);
    pst_store_u64(out + 60, s.last_service);
    const uint32_t area[6] = {s.area_x1, s.area_y1, s.area_x2, s.area_y2, static_cast<uint32_t>(s.offset_x),
                              static_cast<uint32_t>(s.offset_y)};
    for (uint32_t i = 0; i < 6; ++i) put32(out + 68 + 4 * i, area[i]);
    const uint32_t words[] = {s.draw_mode, s.tex_window,     s.mask,     s.display_mode, s.dma_direction,
                              s.poly_interlace, s.field_parity, s.polygons, s.quads,        s.pl_active,
                              s.pl_cmd,    s.pl_colour,      s.pl_vertex};
    for (uint32_t i = 0; i < 13; ++i) put32(out + 92 + 4 * i, words[i]);
    for (uint32_t i = 0; i < SOURCE_CMD_WORDS; ++i) put32(out + 144 + 4 * i, s.cmd[i]);
    put32(out + 192, s.transfer_left);
    put32(out + 196, s.dispatch.kind);
    put32(out + 200, s.dispatch.count);
    for (uint32_t i = 0; i < SOURCE_CMD_WORDS; ++i) put32(out + 204 + 4 * i, s.dispatch.words[i]);
    put32(out + 252, s.failure);
    for (uint32_t i = 0; i < SOURCE_FIFO_WORDS; ++i) put32(out + 256 + 4 * i, s.fifo[i]);
}

extern "C" void source_gpu_service_wire_write(uint8_t* out) {
    if (out != nullptr) service_write(g_source_gpu.s, out);
}

static bool service_valid(const SourceGpuService& s) {
    if (s.fifo_count > SOURCE_FIFO_WORDS || s.boundary_armed > 1 || s.boundary_pending > 1) return false;
    if (s.service_cycle >= s.raster_deadline || s.service_cycle >= s.command_deadline) return false;
    if (s.raster_deadline - s.service_cycle > 128 || s.command_deadline - s.service_cycle > 128) return false;
    if (s.boundary_cycle > s.service_cycle || s.last_service > s.service_cycle) return false;
    if (s.mask > 3 || s.dma_direction > 3 || s.poly_interlace > 1 || s.field_parity > 1) return false;
    if (s.draw_mode >= 0x4000 || s.tex_window >= 0x100000) return false;
    if (s.display_mode > 255 || s.current_cmd > 255 || s.pl_cmd > 255) return false;
    if (s.phase != 0 && s.phase != 2 && s.phase != 4 && s.phase != 8) return false;
    if (s.dispatch.kind > 4) return false;
    if (s.area_x1 > 1023 || s.area_y1 > 1023 || s.area_x2 > 1023 || s.area_y2 > 1023) return false;
    if (s.offset_x < -1024 || s.offset_x > 1023 || s.offset_y < -1024 || s.offset_y > 1023) return false;
    if (s.pl_active > 1 || s.transfer_left > TRANSFER_LIMIT) return false;
    const bool transferring = s.phase == SOURCE_PHASE_TO_VRAM || s.phase == SOURCE_PHASE_FROM_VRAM;
    if ((s.transfer_left != 0) != transferring) return false;
    const uint32_t n = s.dispatch.count;
    if (n > SOURCE_CMD_WORDS) return false;
    if (s.dispatch.kind != 0 && n < 1) return false;
    if (s.dispatch.kind == 4 && n != 1) return false;
    if (s.dispatch.kind == 2 && n < 4) return false;
    if (s.dispatch.kind == 3 && n < 5) return false;
    return s.failure == 0;
}

extern "C" int source_gpu_service_parse(const uint8_t* data, uint32_t size, SourceGpuService* out) {
    if (data == nullptr || size != SERVICE_WIRE_BYTES) return 0;
    SourceGpuService s{};
    s.service_cycle = pst_load_u64(data + 0);
    s.raster_deadline = pst_load_u64(data + 8);
    s.command_deadline = pst_load_u64(data + 16);
    s.boundary_cycle = pst_load_u64(data + 24);
    s.boundary_armed = get32(data + 32);
    s.boundary_pending = get32(data + 36);
    s.frame_returns = get32(data + 40);
    s.budget = static_cast<int32_t>(get32(data + 44));
    s.fifo_count = get32(data + 48);
    s.phase = get32(data + 52);
    s.current_cmd = get32(data + 56);
    s.last_service = pst_load_u64(data + 60);
    s.area_x1 = get32(data + 68);
    s.area_y1 = get32(data + 72);
    s.area_x2 = get32(data + 76);
    s.area_y2 = get32(data + 80);
    s.offset_x = static_cast<int32_t>(get32(data + 84));
    s.offset_y = static_cast<int32_t>(get32(data + 88));
    uint32_t* words[] = {&s.draw_mode, &s.tex_window,     &s.mask,     &s.display_mode, &s.dma_direction,
                         &s.poly_interlace, &s.field_parity, &s.polygons, &s.quads,        &s.pl_active,
                         &s.pl_cmd,    &s.pl_colour,      &s.pl_vertex};
    for (uint32_t i = 0; i < 13; ++i) *words[i] = get32(data + 92 + 4 * i);
    for (uint32_t i = 0; i < SOURCE_CMD_WORDS; ++i) s.cmd[i] = get32(data + 144 + 4 * i);
    s.transfer_left = get32(data + 192);
    s.dispatch.kind = get32(data + 196);
    s.dispatch.count = get32(data + 200);
    for (uint32_t i = 0; i < SOURCE_CMD_WORDS; ++i) s.dispatch.words[i] = get32(data + 204 + 4 * i);
    s.failure = get32(data + 252);
    for (uint32_t i = 0; i < SOURCE_FIFO_WORDS; ++i) s.fifo[i] = get32(data + 256 + 4 * i);
    if (!service_valid(s)) return 0;
    if (out != nullptr) *out = s;
    return 1;
}

extern "C" int source_gpu_service_wire_read(const uint8_t* data, uint32_t size) {
    SourceGpuService s{};
    if (!source_gpu_service_parse(data, size, &s)) return 0;
    g_source_gpu.s = s;
    g_source_gpu.return_s = s;
    return 1;
}

static uint32_t snapshot_bytes(void) {
    return SNAPSHOT_HEAD_BYTES + source_gpu_service_wire_bytes() + source_gpu_raster_wire_bytes();
}

extern "C" uint32_t source_gpu_runtime_snapshot_bytes(void) { return g_source_gpu.active ? snapshot_bytes() : 0u; }

extern "C" void source_gpu_runtime_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr || !g_source_gpu.active) return;
    put32(buffer, SNAPSHOT_MAGIC);
    put32(buffer + 4, SNAPSHOT_VERSION);
    source_gpu_service_wire_write(buffer + SNAPSHOT_HEAD_BYTES);
    source_gpu_raster_wire_write(buffer + SNAPSHOT_HEAD_BYTES + source_gpu_service_wire_bytes());
}

extern "C" int source_gpu_runtime_snapshot_read(const uint8_t* buffer, uint32_t size, int apply) {
    if (!g_source_gpu.active) return size == 0 ? 1 : 0;
    if (buffer == nullptr || size != snapshot_bytes()) return 0;
    if (get32(buffer) != SNAPSHOT_MAGIC || get32(buffer + 4) != SNAPSHOT_VERSION) return 0;
    SourceGpuService s{};
    RasterState cpu{}, draw{};
    const uint8_t* service = buffer + SNAPSHOT_HEAD_BYTES;
    const uint8_t* rasters = service + source_gpu_service_wire_bytes();
    if (!source_gpu_service_parse(service, source_gpu_service_wire_bytes(), &s)) return 0;
    if (!input_route_raster_record_read(rasters, &cpu)) return 0;
    if (!input_route_raster_record_read(rasters + RASTER_RECORD_BYTES, &draw)) return 0;
    if (cpu.cycle != s.service_cycle || draw.cycle > s.service_cycle) return 0;
    if (!apply) return 1;
    g_source_gpu.s = g_source_gpu.return_s = s;
    g_source_gpu.cpu_raster = g_source_gpu.return_raster = cpu;
    g_source_gpu.draw_raster = g_source_gpu.return_draw_raster = draw;
    psx_next_service_cycle = 0;
    return 1;
}
