// The "pfx 1" preset parser: accepted and refused texts with their exact messages, limits, the
// built-in presets and shader files found beside the preset.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "gpu/opengl/postfx/gl_postfx_preset.h"
#include "support/scratch_dir.h"

namespace postfx_preset_test {

namespace fs = std::filesystem;

namespace {

// A chain freed when the test ends.
struct Chain {
    PfxChain chain{};
    ~Chain() { pfx_chain_free(&chain); }
};

std::string repeat(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line;
    return out;
}

std::string passes(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "pass p" + std::to_string(i) + "\nshader builtin:blur\n";
    return out;
}

TEST(PfxPreset, TextsAcceptedOrRefusedWithTheirLine) {
    const std::string one = "pfx 1\npass a\nshader builtin:blur\n";
    struct Case {
        std::string text;
        const char* error;  // "" when accepted
    };
    const Case cases[] = {
        {"", "line 0: empty preset"},
        {"# only\n\n  # comments\n", "line 3: empty preset"},
        {"pfx 1", "line 1: no passes"},
        {"pfx 1\n# nothing\n", "line 2: no passes"},
        {"pfx 2\n", "line 1: expected 'pfx 1' first"},
        {"pfx\n", "line 1: expected 'pfx 1' first"},
        {"\npass a\npfx 1\n", "line 2: expected 'pfx 1' first"},
        {"PFX 1\n", "line 1: expected 'pfx 1' first"},
        {"pfx 1 trailing words\r\npass a\r\nshader builtin:blur\r\n", ""},
        {"pfx 1#c\npass a # the name alone\nshader builtin:blur#comment\n", ""},
        {"pfx 1\nscale 2\n", "line 2: 'scale' outside a pass"},
        {"pfx 1\ncolour red\n", "line 2: 'colour' outside a pass"},
        {"pfx 1\npass\n", "line 2: pass needs a name"},
        {"pfx 1\npass #x\n", "line 2: pass needs a name"},
        {one + "pass a\n", "line 4: duplicate pass 'a'"},
        {"pfx 1\n" + passes(16), ""},
        {"pfx 1\n" + passes(16) + "pass q\n", "line 34: more than 16 passes"},
        {"pfx 1\npass a\n", "pass 'a' has no shader"},
        {one + "shader\n", "line 4: shader needs an argument"},
        {one + "shader blur.glsl\n", "line 4: built-in presets take built-in shaders only: 'blur.glsl'"},
        {one + "shader builtin:nope\n", "line 4: unknown built-in shader 'nope'"},
        {one + "input u_tex\n", "line 4: input <sampler> <source>"},
        {one + repeat("input t source\n", 4), ""},
        {one + repeat("input t source\n", 5), "line 8: more than 4 inputs"},
        {one + "input t previous\n", "line 4: the first pass has no previous"},
        {one + "input t a\n", "line 4: unknown input 'a' (source, mask, depth, history, previous or an earlier pass)"},
        {one + "input t b\npass b\nshader builtin:blur\n",
         "line 4: unknown input 'b' (source, mask, depth, history, previous or an earlier pass)"},
        {one + "input t Source\n",
         "line 4: unknown input 'Source' (source, mask, depth, history, previous or an earlier pass)"},
        {one + "scale 0\n", "line 4: scale must be in (0, 4]"},
        {one + "scale 4.5\n", "line 4: scale must be in (0, 4]"},
        {one + "scale -1\n", "line 4: scale must be in (0, 4]"},
        {one + "scale\n", "line 4: scale must be in (0, 4]"},
        {one + "scale x\n", "line 4: scale must be in (0, 4]"},
        {one + "scale nan\n", "line 4: scale must be in (0, 4]"},
        {one + "scale 4\n", ""},
        {one + "scale 0.5px\n", ""},
        {one + "format rgba16f\n", ""},
        {one + "format rgba32f\n", "line 4: format must be rgba8 or rgba16f"},
        {one + "filter nearest\n", ""},
        {one + "filter\n", "line 4: filter must be linear or nearest"},
        {one + "blend screen\n", ""},
        {one + "blend add\n", "line 4: blend must be replace or screen"},
        {one + "generated reuse\n", ""},
        {one + "generated skip\n", "line 4: generated must be reuse or run"},
        {one + repeat("uniform u 1\n", 8), ""},
        {one + repeat("uniform u 1\n", 9), "line 12: more than 8 uniforms"},
        {one + "uniform\n", "line 4: uniform needs a name"},
        {one + "uniform u_k\n", "line 4: uniform 'u_k' needs 1..4 values"},
        {one + "uniform u_k # 1\n", "line 4: uniform 'u_k' needs 1..4 values"},
        {one + "uniform u_k 1 two\n", "line 4: bad number 'two'"},
        {one + "uniform u_k 1.5e\n", "line 4: bad number '1.5e'"},
        {one + "uniform u_k 1 2 3 4 five\n", ""},
        {one + "colour red\n", "line 4: unknown directive 'colour'"},
        {"pfx 1\npass a\nshader builtin:blur\nblend screen\npass b\nshader builtin:blur\n",
         "pass 'a': only the last pass may blend"},
    };
    for (const Case& c : cases) {
        Chain chain;
        char error[256] = "unset";
        const int parsed = pfx_chain_parse(c.text.c_str(), "t", nullptr, nullptr, &chain.chain, error, sizeof error);
        EXPECT_EQ(parsed, c.error[0] == '\0' ? 1 : 0) << c.text;
        EXPECT_STREQ(error, c.error) << c.text;
        if (!parsed) {
            EXPECT_EQ(chain.chain.pass_count, 0) << "a refused chain is emptied: " << c.text;
            for (const PfxPass& pass : chain.chain.passes) EXPECT_EQ(pass.shader, nullptr);
        }
    }
}

TEST(PfxPreset, FieldsOfAParsedChain) {
    const char* text =
        "pfx 1\n"
        "pass first_pass_with_a_name_longer_than_31 # cut\n"
        "shader builtin:blur\n"
        "shader builtin:fxaa\n"
        "input u_a source\ninput u_b source_down\ninput u_c mask\ninput u_d history\n"
        "scale 0.25\nformat rgba16f\nfilter nearest\ngenerated reuse\n"
        "uniform u_five 1 2 3 4 5\nuniform u_one -0.5\n"
        "pass last\n"
        "shader builtin:blur\n"
        "input u_prev previous\ninput u_first first_pass_with_a_name_longer_th\ninput u_z depth\n"
        "scale 3\ngenerated reuse\nblend screen\n";
    Chain c;
    char error[256];
    ASSERT_EQ(pfx_chain_parse(text, "a name that is much longer than 31 chars", nullptr, nullptr, &c.chain, error,
                              sizeof error),
              1)
        << error;
    const PfxChain& chain = c.chain;
    EXPECT_STREQ(chain.name, "a name that is much longer than");
    ASSERT_EQ(chain.pass_count, 2);
    EXPECT_EQ(chain.uses_mask, 1);
    EXPECT_EQ(chain.uses_depth, 1);
    const PfxPass& a = chain.passes[0];
    EXPECT_STREQ(a.name, "first_pass_with_a_name_longer_t");
    EXPECT_STREQ(a.shader, pfx_builtin_shader("fxaa")) << "a second shader line replaces the first";
    EXPECT_EQ(a.scale, 0.25f);
    EXPECT_EQ(a.format, kPfxRgba16f);
    EXPECT_EQ(a.filter, kPfxNearest);
    EXPECT_EQ(a.generated, kPfxGeneratedReuse);
    EXPECT_EQ(a.blend, kPfxBlendReplace);
    ASSERT_EQ(a.input_count, 4);
    const int sources[] = {kPfxSource, kPfxSourceDown, kPfxMask, kPfxHistory};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.inputs[i].source, sources[i]) << i;
    EXPECT_STREQ(a.inputs[3].sampler, "u_d");
    ASSERT_EQ(a.uniform_count, 2);
    EXPECT_EQ(a.uniforms[0].count, 4) << "a fifth number is ignored";
    EXPECT_EQ(a.uniforms[0].values[3], 4.0f);
    EXPECT_EQ(a.uniforms[1].count, 1);
    EXPECT_EQ(a.uniforms[1].values[0], -0.5f);
    const PfxPass& b = chain.passes[1];
    EXPECT_EQ(b.inputs[0].source, 0);
    EXPECT_EQ(b.inputs[1].source, 0);
    EXPECT_EQ(b.inputs[2].source, kPfxDepth);
    EXPECT_EQ(b.scale, 1.0f) << "the last pass draws at full size";
    EXPECT_EQ(b.generated, kPfxGeneratedRun) << "the last pass always runs";
    EXPECT_EQ(b.blend, kPfxBlendScreen);

    const float values[] = {7, 8, 9, 10, 11};
    EXPECT_EQ(pfx_chain_set_uniform(&c.chain, "u_one", 5, values), 1);
    EXPECT_EQ(c.chain.passes[0].uniforms[1].values[3], 10.0f);
    EXPECT_EQ(c.chain.passes[0].uniforms[1].count, 1) << "the type stays";
    EXPECT_EQ(pfx_chain_set_uniform(&c.chain, "u_none", 1, values), 0);
    EXPECT_EQ(pfx_chain_set_uniform(&c.chain, "u_one", 0, values), 0);
}

TEST(PfxPreset, ErrorsAreCutToTheCallersBuffer) {
    Chain c;
    char error[12];
    EXPECT_EQ(pfx_chain_parse("pfx 1\npass\n", "", nullptr, nullptr, &c.chain, error, sizeof error), 0);
    EXPECT_STREQ(error, "line 2: pas");
    const std::string long_word = "pfx 1\npass a\nshader builtin:blur\ninput t " + std::string(100, 'x') + "\n";
    char full[300];
    EXPECT_EQ(pfx_chain_parse(long_word.c_str(), "", nullptr, nullptr, &c.chain, full, sizeof full), 0);
    EXPECT_EQ(std::string(full), "line 4: unknown input '" + std::string(31, 'x') +
                                     "' (source, mask, depth, history, previous or an earlier pass)");
}

TEST(PfxPreset, BuiltInPresets) {
    const struct {
        const char* name;
        int passes;
        int uses_mask;
    } presets[] = {{"bloom", 8, 1}, {"fxaa", 1, 0}, {"fxaa_hq", 1, 0}};
    for (const auto& p : presets) {
        Chain c;
        char error[256];
        ASSERT_EQ(pfx_chain_builtin(p.name, &c.chain, error, sizeof error), 1) << p.name << ": " << error;
        EXPECT_EQ(c.chain.pass_count, p.passes) << p.name;
        EXPECT_EQ(c.chain.uses_mask, p.uses_mask) << p.name;
        EXPECT_EQ(c.chain.uses_depth, 0) << p.name;
        EXPECT_STREQ(c.chain.name, p.name);
    }
    Chain bloom;
    char error[256];
    ASSERT_EQ(pfx_chain_builtin("bloom", &bloom.chain, error, sizeof error), 1);
    const char* names[] = {"bright", "h1", "v1", "h2", "v2", "h3", "v3", "composite"};
    const float dirs[][2] = {{1, 0}, {0, 1}, {2, 0}, {0, 2}, {3, 0}, {0, 3}};
    for (int i = 0; i < 8; ++i) {
        const PfxPass& pass = bloom.chain.passes[i];
        EXPECT_STREQ(pass.name, names[i]);
        if (i >= 1 && i <= 6) {
            EXPECT_STREQ(pass.uniforms[0].name, "u_dir");
            EXPECT_EQ(pass.uniforms[0].values[0], dirs[i - 1][0]) << names[i];
            EXPECT_EQ(pass.uniforms[0].values[1], dirs[i - 1][1]) << names[i];
            EXPECT_EQ(pass.inputs[0].source, i - 1);
        }
        if (i < 7) {
            EXPECT_EQ(pass.scale, 0.25f) << names[i];
            EXPECT_EQ(pass.format, kPfxRgba16f) << names[i];
            EXPECT_EQ(pass.generated, kPfxGeneratedReuse) << names[i];
        }
    }
    EXPECT_EQ(bloom.chain.passes[0].inputs[0].source, kPfxSourceDown);
    EXPECT_EQ(bloom.chain.passes[0].uniforms[0].values[0], 0.55f);
    EXPECT_EQ(bloom.chain.passes[7].blend, kPfxBlendScreen);
    EXPECT_EQ(bloom.chain.passes[7].inputs[1].source, kPfxMask);
    EXPECT_EQ(pfx_chain_set_uniform(&bloom.chain, "u_dir", 2, dirs[0]), 6);

    Chain none;
    EXPECT_EQ(pfx_chain_builtin("sharpen", &none.chain, error, sizeof error), 0);
    EXPECT_STREQ(error, "unknown preset 'sharpen'");
    for (const char* shader : {"fxaa", "bloom_bright", "blur", "bloom_composite"}) EXPECT_NE(pfx_builtin_shader(shader), nullptr);
    EXPECT_EQ(pfx_builtin_shader("builtin:fxaa"), nullptr);
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PfxPreset, ShaderFilesAreFoundBesideThePreset) {
    testsupport::ScratchDir dir("pfx_preset");
    // Also deep in the folders: a message names the whole path and ends with its reason.
    for (const fs::path& fx : {dir.path() / "fx", dir.path() / std::string(200, 'd') / std::string(200, 'e')}) {
        SCOPED_TRACE(fx.string().size());
        write(fx / "missing.pfx", "pfx 1\npass a\nshader nothere.glsl\n");
        write(fx / "big.glsl", std::string((1 << 20) + 1, ' '));
        write(fx / "big.pfx", "pfx 1\npass a\nshader big.glsl\n");
        char error[1280];
        Chain c;
        EXPECT_EQ(pfx_chain_load_file((fx / "missing.pfx").c_str(), &c.chain, error, sizeof error), 0);
        EXPECT_EQ(std::string(error), "line 3: cannot open '" + (fx / "nothere.glsl").string() + "'");
        EXPECT_EQ(pfx_chain_load_file((fx / "big.pfx").c_str(), &c.chain, error, sizeof error), 0);
        EXPECT_EQ(std::string(error), "line 3: '" + (fx / "big.glsl").string() + "' too large");
    }
    const fs::path fx = dir.path() / "fx";
    write(fx / "glow.glsl", "void main() { o = vec4(1.0); }\n");
    write(dir.path() / "abs.glsl", "void main() { o = vec4(0.5); }\n");
    write(fx / "rel.pfx", "pfx 1\npass a\nshader glow.glsl\n");
    write(fx / "abs.pfx", "pfx 1\npass a\nshader " + (dir.path() / "abs.glsl").string() + "\n");
    write(fx / "missing.pfx", "pfx 1\npass a\nshader nothere.glsl\n");
    write(fx / "mixed.pfx", "pfx 1\npass a\nshader builtin:blur\n");
    write(fx / "big.glsl", std::string((1 << 20) + 1, ' '));
    write(fx / "big.pfx", "pfx 1\npass a\nshader big.glsl\n");
    write(fx / "edge.glsl", std::string(1 << 20, ' '));
    write(fx / "edge.pfx", "pfx 1\npass a\nshader edge.glsl\n");
    char error[512];
    Chain c;
    ASSERT_EQ(pfx_chain_load_file((fx / "rel.pfx").c_str(), &c.chain, error, sizeof error), 1) << error;
    EXPECT_STREQ(c.chain.passes[0].shader, "void main() { o = vec4(1.0); }\n");
    ASSERT_EQ(pfx_chain_load_file((fx / "abs.pfx").c_str(), &c.chain, error, sizeof error), 1) << error;
    EXPECT_STREQ(c.chain.passes[0].shader, "void main() { o = vec4(0.5); }\n");
    EXPECT_EQ(pfx_chain_load_file((fx / "mixed.pfx").c_str(), &c.chain, error, sizeof error), 1) << error;
    EXPECT_EQ(pfx_chain_load_file((fx / "edge.pfx").c_str(), &c.chain, error, sizeof error), 1) << "1 MiB fits";

    EXPECT_EQ(pfx_chain_load_file((fx / "missing.pfx").c_str(), &c.chain, error, sizeof error), 0);
    EXPECT_EQ(std::string(error), "line 3: cannot open '" + (fx / "nothere.glsl").string() + "'");
    EXPECT_EQ(pfx_chain_load_file((fx / "big.pfx").c_str(), &c.chain, error, sizeof error), 0);
    EXPECT_EQ(std::string(error), "line 3: '" + (fx / "big.glsl").string() + "' too large");
    EXPECT_EQ(pfx_chain_load_file((fx / "none.pfx").c_str(), &c.chain, error, sizeof error), 0);
    EXPECT_EQ(std::string(error), "cannot open '" + (fx / "none.pfx").string() + "'") << "no line number";
    EXPECT_EQ(c.chain.pass_count, 0);

    // A preset named without a folder takes its shaders from the working folder.
    testsupport::ScopedChdir here(fx);
    ASSERT_EQ(pfx_chain_load_file("rel.pfx", &c.chain, error, sizeof error), 1) << error;
    EXPECT_STREQ(c.chain.name, "rel.pfx");
    EXPECT_STREQ(c.chain.passes[0].shader, "void main() { o = vec4(1.0); }\n");
}

}  // namespace

}  // namespace postfx_preset_test
