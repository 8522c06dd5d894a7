// The overlay compiler back end: the request, the environment override and the gcc toolchain.
#include <gtest/gtest.h>

#include <string>

#include "runtime/overlay/backend/overlay_backend.h"
#include "runtime/overlay/overlay_msg.h"
#include "support/scratch_dir.h"

namespace overlay_backend_test {

TEST(OverlayBackend, Resolve) {
    struct Case {
        const char* requested;
        const char* env;  // PSX_OVERLAY_BACKEND, nullptr = unset
        int gcc;
        int effective;
        const char* message;
    };
    const Case cases[] = {
        {"gcc", nullptr, 0, OVERLAY_BACKEND_GCC, "backend resolved: want=gcc effective=gcc (gcc_toolchain=0)"},
        {"tcc", nullptr, 1, OVERLAY_BACKEND_TCC, "backend resolved: want=tcc effective=tcc (gcc_toolchain=1)"},
        {"auto-no-gcc", nullptr, 1, OVERLAY_BACKEND_TCC, "backend resolved: want=auto-no-gcc effective=tcc (gcc_toolchain=1)"},
        {"", nullptr, 1, OVERLAY_BACKEND_GCC, "backend resolved: want=auto effective=gcc (gcc_toolchain=1)"},
        {nullptr, nullptr, 0, OVERLAY_BACKEND_TCC, "backend resolved: want=auto effective=tcc (gcc_toolchain=0)"},
        {"interpreter", nullptr, 1, OVERLAY_BACKEND_GCC, "backend resolved: want=auto effective=gcc (gcc_toolchain=1)"},
        {"gcc", "tcc", 1, OVERLAY_BACKEND_TCC, "backend resolved: want=tcc effective=tcc (gcc_toolchain=1)"},
        {"tcc", "auto", 1, OVERLAY_BACKEND_GCC, "backend resolved: want=auto effective=gcc (gcc_toolchain=1)"},
        {"gcc", "auto", 0, OVERLAY_BACKEND_TCC, "backend resolved: want=auto effective=tcc (gcc_toolchain=0)"},
        {"tcc", "auto-no-gcc", 1, OVERLAY_BACKEND_TCC, "backend resolved: want=auto-no-gcc effective=tcc (gcc_toolchain=1)"},
        {"tcc", "clang", 1, OVERLAY_BACKEND_TCC, "backend resolved: want=tcc effective=tcc (gcc_toolchain=1)"},
        {"tcc", "", 1, OVERLAY_BACKEND_TCC, "backend resolved: want=tcc effective=tcc (gcc_toolchain=1)"},
    };
    for (const Case& c : cases) {
        overlay_msg_reset();
        SCOPED_TRACE(std::string(c.requested ? c.requested : "(null)") + " / " + (c.env ? c.env : "(unset)"));
        testsupport::ScopedEnv env("PSX_OVERLAY_BACKEND", c.env);
        overlay_msg_record("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
        EXPECT_EQ(overlay_backend_resolve(c.requested, c.gcc), c.effective);
        EXPECT_EQ(overlay_backend_active(), c.effective);
        EXPECT_EQ(std::string(overlay_backend_last_msg()), c.message);
        // The loader's start-up line stays its last message.
        EXPECT_STREQ(overlay_loader_last_msg(), "PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
    }
    overlay_msg_reset();
}

TEST(OverlayBackend, Names) {
    const char* const names[] = {"auto", "gcc", "auto", "tcc", "auto-no-gcc", "auto"};
    for (int kind = 0; kind <= 5; ++kind) EXPECT_STREQ(overlay_backend_name(kind), names[kind]) << kind;
}

}  // namespace overlay_backend_test
