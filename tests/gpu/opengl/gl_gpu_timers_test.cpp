// GPU timer queries: made by renderer init only in frame-trace runs, gone after shutdown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "gl_session.h"
#include "gpu/opengl/gl_gpu_timers.h"
#include "gpu/opengl/gl_internal.h"

namespace gl_gpu_timers_test {

namespace {

// Sets or clears an environment variable for the test, restoring it afterwards.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

using GlGpuTimers = GlSessionTest;

TEST_F(GlGpuTimers, QueriesExistOnlyInFrameTraceRunsAndGoAtShutdown) {
    const struct {
        const char* perf;
        const char* trace;
        int on;
    } cases[] = {
        {nullptr, nullptr, 0}, {nullptr, "1", 1}, {"1", "trace.json", 1}, {"0", "1", 0},
        {"01", "1", 0},        {nullptr, "", 0},  {nullptr, "0", 0},       {"", "yes", 1},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("perf=") + (c.perf ? c.perf : "unset") + " trace=" + (c.trace ? c.trace : "unset");
        EnvVar perf("PSX_GL_PERF", c.perf);
        EnvVar trace("PSX_FRAME_TRACE", c.trace);
        if (!start_renderer(1)) GTEST_SKIP() << session_->error();
        EXPECT_EQ(g_gl_timers.on, c.on) << name;
        if (c.on) {
            // Two sets of four time queries and four arrays of timestamps, all distinct names.
            std::set<GLuint> names;
            for (const auto& set : g_gl_timers.time_queries) names.insert(std::begin(set), std::end(set));
            ASSERT_EQ(g_gl_timers.have_stamps, 1) << name;
            for (const auto& stamps : g_gl_timers.stamp_queries) names.insert(std::begin(stamps), std::end(stamps));
            names.erase(0);
            EXPECT_EQ(names.size(), size_t(kGpuTimerSets * kGpuTimerQueries + kGpuStampArrays * kGpuStampQueries))
                << name;
            for (int n : g_gl_timers.stamp_counts) EXPECT_EQ(n, 0) << name;
            EXPECT_GE(g_gl_timers.frequency, 1u) << name;
            // The names are live queries of the context: a timestamp can be taken.
            glf.QueryCounter(g_gl_timers.stamp_queries[0][0], GL_TIMESTAMP);
            EXPECT_EQ(glf.GetError(), GLenum(GL_NO_ERROR)) << name;
        } else {
            EXPECT_EQ(g_gl_timers.time_queries[0][0], 0u) << name;
        }
        stop_renderer();
        EXPECT_EQ(g_gl_timers.on, 0) << name;
        EXPECT_EQ(g_gl_timers.time_queries[1][3], 0u) << name;
        EXPECT_EQ(g_gl_timers.stamp_queries[3][2047], 0u) << name;
    }
}

}  // namespace

}  // namespace gl_gpu_timers_test
