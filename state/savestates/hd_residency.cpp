#include "state/savestates/hd_residency.h"

#include "gpu/hd_textures/hd_textures_session.h"

namespace {

int (*s_save)(uint8_t**, size_t*) = nullptr;
int (*s_load)(const uint8_t*, size_t) = nullptr;

}  // namespace

int state_hd_residency_save(uint8_t** buffer, size_t* size) {
    *buffer = nullptr;
    *size = 0;
    return s_save != nullptr ? s_save(buffer, size) : gpu_hd_textures_residency_save(buffer, size);
}

int state_hd_residency_load(const uint8_t* bytes, size_t size) {
    return s_load != nullptr ? s_load(bytes, size) : gpu_hd_textures_residency_load(bytes, size);
}

void state_hd_residency_override_for_test(int (*save)(uint8_t**, size_t*), int (*load)(const uint8_t*, size_t)) {
    s_save = save;
    s_load = load;
}
