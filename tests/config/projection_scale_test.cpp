// [video] fov_scale of game.toml: numbers within range, the default without the key, and one
// message with 1.0 for everything else.
#include "config/projection_scale.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace projection_scale_test {

namespace {

struct Read {
    double scale;
    std::string err;
};

Read read(const std::string& path) {
    testing::internal::CaptureStderr();
    const double scale = psx_projection_scale_load_config(path.c_str());
    return {scale, testing::internal::GetCapturedStderr()};
}

std::string ignored(const std::string& why) {
    return "psxzorv: [video] fov_scale ignored (" + why + "); using 1.0 (faithful)\n";
}

TEST(ProjectionScaleConfig, ReadsTheScaleOrReportsWhyNot) {
    struct Case {
        const char* text;
        double scale;
        std::string err;  // empty: no message
    } cases[] = {
        {"[video]\nfov_scale = 2\n", 2.0, ""},  // an integer becomes a double
        {"[video]\nfov_scale = 1.25\n", 1.25, ""},
        {"[video]\nfov_scale = 8.0\n", 8.0, ""},
        {"[video]\nfov_scale = 0.001\n", 0.001, ""},
        {"[video]\nrenderer = \"opengl\"\n", 1.0, ""},
        {"[game]\nname = \"x\"\n", 1.0, ""},
        {"", 1.0, ""},
        {"[video]\nfov_scale = 9\n", 1.0, ignored("must be > 0 and <= 8")},
        {"[video]\nfov_scale = 8.0001\n", 1.0, ignored("must be > 0 and <= 8")},
        {"[video]\nfov_scale = 0\n", 1.0, ignored("must be > 0 and <= 8")},
        {"[video]\nfov_scale = -1.5\n", 1.0, ignored("must be > 0 and <= 8")},
        {"[video]\nfov_scale = nan\n", 1.0, ignored("must be > 0 and <= 8")},
        {"[video]\nfov_scale = inf\n", 1.0, ignored("must be > 0 and <= 8")},
        {"[video]\nfov_scale = \"2\"\n", 1.0, ignored("must be a number")},
        {"[video]\nfov_scale = true\n", 1.0, ignored("must be a number")},
        {"video = 3\n", 1.0, ignored("[video] is not a table")},
    };
    testsupport::ScratchDir folder("projection_scale");
    const std::string path = folder.file("game.toml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(testsupport::write_text(path, c.text));
        const Read r = read(path);
        EXPECT_DOUBLE_EQ(r.scale, c.scale);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(ProjectionScaleConfig, UnreadableFilesGiveOneLineAndTheDefault) {
    testsupport::ScratchDir folder("projection_scale");
    const std::string broken = folder.file("broken.toml");
    ASSERT_TRUE(testsupport::write_text(broken, "[video\nfov_scale = 2\n"));
    for (const std::string& path : {folder.file("missing.toml"), broken, folder.path().string(), std::string()}) {
        SCOPED_TRACE(path);
        const Read r = read(path);
        EXPECT_DOUBLE_EQ(r.scale, 1.0);
        ASSERT_EQ(r.err.rfind("psxzorv: [video] fov_scale ignored (", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("); using 1.0 (faithful)\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    EXPECT_NE(read(folder.file("missing.toml")).err.find("missing.toml"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_DOUBLE_EQ(psx_projection_scale_load_config(nullptr), 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ignored("no configuration path"));
}

}  // namespace

}  // namespace projection_scale_test
