// Precise-geometry triangle log, switched on and off by the presence of its ".on" file.
#include "gpu/opengl/textured/gl_textured_tri_log.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "gpu/opengl/gl_internal.h"
#include "runtime/env_switch.h"
#include "runtime/path_trust.h"

namespace {

constexpr size_t kNameMax = 399;

struct TriLog {
    int name_read = 0;
    char name[kNameMax + 1] = {};
    char switch_name[kNameMax + 4] = {};
    FILE* file = nullptr;
};
TriLog s_log;

}  // namespace

FILE* pgxp_tri_log(void) {
    if (!s_log.name_read) {
        s_log.name_read = 1;
        const char* v = env_switch_text("PSX_PGXP_TRI_LOG");
        if (v != nullptr && std::strlen(v) <= kNameMax) {
            std::strcpy(s_log.name, v);
            std::snprintf(s_log.switch_name, sizeof s_log.switch_name, "%s.on", v);
        }
    }
    if (s_log.name[0] == '\0') return nullptr;
    if (access(s_log.switch_name, F_OK) != 0) {
        if (s_log.file) {
            std::fclose(s_log.file);
            s_log.file = nullptr;
        }
        return nullptr;
    }
    if (!s_log.file) s_log.file = path_create_file(s_log.name, "a");
    return s_log.file;
}

void pgxp_tri_log_tri(char letter, int depth_tested, int blend, const float* first, int stride) {
    FILE* f = pgxp_tri_log();
    if (!f) return;
    std::fprintf(f, "%c %d %d %d", letter, depth_tested, blend, g_glb.depth_on);
    for (int i = 0; i < 3; ++i) {
        const float* v = first + i * stride;
        std::fprintf(f, " %.3f %.3f %.1f", v[0], v[1], g_glb.depth_on ? g_glb.depth_z[i] : 0.0f);
    }
    std::fprintf(f, " area %d %d %d %d\n", g_glb.area_x1, g_glb.area_y1, g_glb.area_x2, g_glb.area_y2);
}

void pgxp_tri_log_reset(void) {
    if (s_log.file) std::fclose(s_log.file);
    s_log = TriLog{};
}
