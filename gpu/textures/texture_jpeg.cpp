// JPEG replacement images through libjpeg-turbo, whose faults leave by a long jump: no C++ object
// lives in the frames it crosses.
#include "gpu/textures/texture_jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// A progressive picture is read once per scan: a file of thousands of scans only costs time.
constexpr int kMaxScans = 500;

struct JpegErrors {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf exit;
    int result;  // what leaving answers
};

// libjpeg's own faults: its memory limit, or the file.
[[noreturn]] void leave(j_common_ptr info) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    const int code = errors->manager.msg_code;
    if (errors->result == 0 && (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_TFILE_CREATE))
        errors->result = kTextureDecodeOutOfMemory;
    std::longjmp(errors->exit, 1);
}

[[noreturn]] void leave_with(j_decompress_ptr info, int result) {
    reinterpret_cast<JpegErrors*>(info->err)->result = result;
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->exit, 1);
}

// Warnings (a picture cut short, stray bytes before a marker) are not printed; libjpeg decodes on.
void quiet(j_common_ptr) {}

void limit_scans(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) leave(info);
}

// The coefficient buffers of the picture's declared components: whole blocks of 64 two-byte
// coefficients, rounded up to each component's sampling factors.
uint64_t coefficient_bytes(const jpeg_decompress_struct& info) {
    uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        const uint64_t h = uint64_t(std::max(comp.h_samp_factor, 1)), v = uint64_t(std::max(comp.v_samp_factor, 1));
        const uint64_t across = (uint64_t(comp.width_in_blocks) + h - 1) / h * h;
        const uint64_t down = (uint64_t(comp.height_in_blocks) + v - 1) / v * v;
        bytes += across * down * 128;
    }
    return bytes;
}

}  // namespace

int texture_jpeg_read(const uint8_t* data, size_t size, uint64_t memory, uint8_t* rgba, uint32_t* width,
                      uint32_t* height) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    jpeg_progress_mgr progress{};
    info.err = jpeg_std_error(&errors.manager);
    errors.result = 0;
    errors.manager.error_exit = leave;
    errors.manager.output_message = quiet;
    progress.progress_monitor = limit_scans;
    if (setjmp(errors.exit)) {
        jpeg_destroy_decompress(&info);
        return errors.result;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = long(memory);
    info.progress = &progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const uint32_t w = info.image_width;
    const uint32_t h = info.image_height;
    if (rgba != nullptr) {
        if (w != *width || h != *height) leave_with(&info, kTextureDecodeSizeChanged);
        // A progressive or non-interleaved picture holds every coefficient of its declared size.
        info.mem->max_memory_to_use = long(memory + coefficient_bytes(info));
        info.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&info);
        if (info.output_width != w || info.output_height != h) leave_with(&info, kTextureDecodeSizeChanged);
        while (info.output_scanline < h) {
            JSAMPROW row = rgba + size_t(info.output_scanline) * w * 4;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    *width = w;
    *height = h;
    return 1;
}
