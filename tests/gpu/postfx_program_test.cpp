// Pass program texts: the fragment text assembled around a pass's shader, and every built-in pass
// built into a program under Mesa's software rasteriser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/postfx/gl_postfx_program.h"

namespace postfx_program_test {

namespace {

std::string fragment(const PfxPass& pass) {
    char* text = pfx_pass_fragment_text(&pass);
    if (text == nullptr) return "(none)";
    std::string out(text);
    std::free(text);
    return out;
}

TEST(PfxProgramText, PreludeSamplersUniformsThenTheShader) {
    PfxChain chain{};
    char error[256];
    ASSERT_EQ(pfx_chain_parse("pfx 1\npass a\nshader builtin:blur\ninput u_tex source\ninput u_m mask\n"
                              "uniform u_one 1\nuniform u_two 1 2\nuniform u_three 1 2 3\nuniform u_four 1 2 3 4\n",
                              "t", nullptr, nullptr, &chain, error, sizeof error),
              1)
        << error;
    free(chain.passes[0].shader);
    chain.passes[0].shader = strdup("uniform vec3 u_three; // declared here\nvoid main() { o = vec4(1.0); }\n");
    EXPECT_EQ(fragment(chain.passes[0]),
              "#version 330\n"
              "in vec2 v_uv; out vec4 o;\n"
              "uniform vec2 u_rcp; uniform vec2 u_size; uniform ivec2 u_org;\n"
              "uniform float u_time; uniform vec4 u_proj;\n"
              "uniform sampler2D u_tex;\n"
              "uniform sampler2D u_m;\n"
              "uniform float u_one;\n"
              "uniform vec2 u_two;\n"
              "uniform vec4 u_four;\n"
              "uniform vec3 u_three; // declared here\nvoid main() { o = vec4(1.0); }\n");
    pfx_chain_free(&chain);
    const PfxPass empty{};
    EXPECT_EQ(fragment(empty), "(none)");
}

class PfxProgramBuild : public GlSessionTest {
protected:
    void TearDown() override { stop_renderer(); }
};

TEST_F(PfxProgramBuild, EveryBuiltInPassBuilds) {
    ASSERT_TRUE(start_renderer(1)) << session_->error();
    for (const char* preset : {"bloom", "fxaa", "fxaa_hq"}) {
        PfxChain chain{};
        char error[256];
        ASSERT_EQ(pfx_chain_builtin(preset, &chain, error, sizeof error), 1) << error;
        for (int i = 0; i < chain.pass_count; ++i) {
            char* text = pfx_pass_fragment_text(&chain.passes[i]);
            ASSERT_NE(text, nullptr);
            testing::internal::CaptureStdout();
            const GLuint program = build_program_ex(kPfxPassVertex, text, 0);
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_NE(program, 0u) << preset << " pass " << chain.passes[i].name << ": " << log << "\n" << text;
            if (program != 0) glf.DeleteProgram(program);
            std::free(text);
        }
        pfx_chain_free(&chain);
    }
}

}  // namespace

}  // namespace postfx_program_test
