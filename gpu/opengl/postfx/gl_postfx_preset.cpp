// The "pfx 1" preset parser and its shader loaders. Line-oriented: a token ends at a blank, a tab,
// CR, LF, '#' or the end of the text; '#' starts a comment; tokens longer than their field are cut.
#include "gpu/opengl/postfx/gl_postfx_preset.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/postfx/gl_postfx_builtin.h"

namespace {

constexpr int kWordSize = 32;       // words, names, numbers: 31 characters
constexpr int kArgumentSize = 512;  // a shader argument: 511
constexpr int kChoiceSize = 16;     // format, filter, blend, generated, the version: 15
constexpr int kPathSize = 1024;
// Messages name files by their joined path: room for the longest path and the words around it.
constexpr int kMessageSize = kPathSize + 128;
constexpr int kLoaderMessageSize = kPathSize + 64;

bool ends_token(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == '\0'; }

// One line of the text being read: tokens are taken from `at` up to `end`.
struct Line {
    const char* at;
    const char* end;

    // The next token cut to `size` - 1 characters; empty at the end of the line or at a comment.
    void token(char* out, int size) {
        while (at < end && (*at == ' ' || *at == '\t')) ++at;
        int length = 0;
        while (at < end && !ends_token(*at)) {
            if (length < size - 1) out[length++] = *at;
            ++at;
        }
        out[length] = '\0';
    }
};

void copy_cut(char* out, const char* text, size_t size) {
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

bool parse_float(const char* token, float* value, bool whole) {
    if (token[0] == '\0') return false;
    char* rest = nullptr;
    errno = 0;
    *value = std::strtof(token, &rest);
    if (rest == token) return false;
    return !whole || *rest == '\0';
}

struct Parser {
    PfxChain* chain;
    PfxShaderLoader loader;
    void* context;
    char message[kMessageSize];
    int line = 0;
    bool line_error = false;

    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        line_error = true;
        return false;
    }

    PfxPass* current() { return chain->pass_count > 0 ? &chain->passes[chain->pass_count - 1] : nullptr; }

    bool pass_line(Line& l) {
        char name[kWordSize];
        l.token(name, sizeof name);
        if (chain->pass_count >= kPfxMaxPasses) return fail("more than %d passes", kPfxMaxPasses);
        if (name[0] == '\0') return fail("pass needs a name");
        for (int i = 0; i < chain->pass_count; ++i) {
            if (std::strcmp(chain->passes[i].name, name) == 0) return fail("duplicate pass '%s'", name);
        }
        PfxPass& pass = chain->passes[chain->pass_count++];
        pass = PfxPass{};
        std::memcpy(pass.name, name, sizeof name);
        pass.scale = 1.0f;
        return true;
    }

    bool shader_line(Line& l, PfxPass& pass) {
        char argument[kArgumentSize];
        l.token(argument, sizeof argument);
        if (argument[0] == '\0') return fail("shader needs an argument");
        char loader_message[kLoaderMessageSize] = "";
        char* source = loader(argument, context, loader_message, sizeof loader_message);
        if (source == nullptr) return fail("%s", loader_message);
        std::free(pass.shader);
        pass.shader = source;
        return true;
    }

    bool input_line(Line& l, PfxPass& pass) {
        char sampler[kWordSize], word[kWordSize];
        l.token(sampler, sizeof sampler);
        l.token(word, sizeof word);
        if (sampler[0] == '\0' || word[0] == '\0') return fail("input <sampler> <source>");
        if (pass.input_count >= kPfxMaxInputs) return fail("more than %d inputs", kPfxMaxInputs);
        const int self = chain->pass_count - 1;
        int source = 0;
        if (std::strcmp(word, "source") == 0) {
            source = kPfxSource;
        } else if (std::strcmp(word, "source_down") == 0) {
            source = kPfxSourceDown;
        } else if (std::strcmp(word, "mask") == 0) {
            source = kPfxMask;
            chain->uses_mask = 1;
        } else if (std::strcmp(word, "depth") == 0) {
            source = kPfxDepth;
            chain->uses_depth = 1;
        } else if (std::strcmp(word, "history") == 0) {
            source = kPfxHistory;
        } else if (std::strcmp(word, "previous") == 0) {
            if (self == 0) return fail("the first pass has no previous");
            source = self - 1;
        } else {
            source = -100;
            for (int i = 0; i < self; ++i) {
                if (std::strcmp(chain->passes[i].name, word) == 0) source = i;
            }
            if (source == -100) {
                return fail("unknown input '%s' (source, mask, depth, history, previous or an earlier pass)", word);
            }
        }
        PfxInput& input = pass.inputs[pass.input_count++];
        std::memcpy(input.sampler, sampler, sizeof sampler);
        input.source = source;
        return true;
    }

    // A directive whose one argument is one of two words; false when it is neither.
    static bool choice(Line& l, const char* first, const char* second, int32_t* value) {
        char word[kChoiceSize];
        l.token(word, sizeof word);
        if (std::strcmp(word, first) == 0) {
            *value = 0;
        } else if (std::strcmp(word, second) == 0) {
            *value = 1;
        } else {
            return false;
        }
        return true;
    }

    bool uniform_line(Line& l, PfxPass& pass) {
        if (pass.uniform_count >= kPfxMaxUniforms) return fail("more than %d uniforms", kPfxMaxUniforms);
        char name[kWordSize];
        l.token(name, sizeof name);
        if (name[0] == '\0') return fail("uniform needs a name");
        PfxUniform uniform{};
        std::memcpy(uniform.name, name, sizeof name);
        for (int i = 0; i < 4; ++i) {
            char number[kWordSize];
            l.token(number, sizeof number);
            if (number[0] == '\0') break;
            if (!parse_float(number, &uniform.values[i], true)) return fail("bad number '%s'", number);
            ++uniform.count;
        }
        if (uniform.count == 0) return fail("uniform '%s' needs 1..4 values", name);
        pass.uniforms[pass.uniform_count++] = uniform;
        return true;
    }

    bool directive(Line& l, const char* word) {
        if (std::strcmp(word, "pass") == 0) return pass_line(l);
        PfxPass* pass = current();
        if (pass == nullptr) return fail("'%s' outside a pass", word);
        if (std::strcmp(word, "shader") == 0) return shader_line(l, *pass);
        if (std::strcmp(word, "input") == 0) return input_line(l, *pass);
        if (std::strcmp(word, "uniform") == 0) return uniform_line(l, *pass);
        if (std::strcmp(word, "scale") == 0) {
            char number[kWordSize];
            l.token(number, sizeof number);
            float scale = 0.0f;
            if (!parse_float(number, &scale, false) || !(scale > 0.0f && scale <= 4.0f)) {
                return fail("scale must be in (0, 4]");
            }
            pass->scale = scale;
            return true;
        }
        if (std::strcmp(word, "format") == 0) {
            return choice(l, "rgba8", "rgba16f", &pass->format) || fail("format must be rgba8 or rgba16f");
        }
        if (std::strcmp(word, "filter") == 0) {
            return choice(l, "linear", "nearest", &pass->filter) || fail("filter must be linear or nearest");
        }
        if (std::strcmp(word, "blend") == 0) {
            return choice(l, "replace", "screen", &pass->blend) || fail("blend must be replace or screen");
        }
        if (std::strcmp(word, "generated") == 0) {
            return choice(l, "run", "reuse", &pass->generated) || fail("generated must be reuse or run");
        }
        return fail("unknown directive '%s'", word);
    }

    bool run(const char* text) {
        const char* at = text;
        const char* const end = text + std::strlen(text);
        bool header = false;
        while (at < end) {
            const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
            Line l{at, newline != nullptr ? newline : end};
            at = newline != nullptr ? newline + 1 : end;
            ++line;
            char word[kWordSize];
            l.token(word, sizeof word);
            if (word[0] == '\0') continue;
            if (!header) {
                char version[kChoiceSize];
                l.token(version, sizeof version);
                if (std::strcmp(word, "pfx") != 0 || std::strcmp(version, "1") != 0) {
                    return fail("expected 'pfx 1' first");
                }
                header = true;
                continue;
            }
            if (!directive(l, word)) return false;
        }
        if (!header) return fail("empty preset");
        if (chain->pass_count == 0) return fail("no passes");
        line_error = false;
        for (int i = 0; i < chain->pass_count; ++i) {
            if (chain->passes[i].shader == nullptr) {
                fail("pass '%s' has no shader", chain->passes[i].name);
                line_error = false;
                return false;
            }
        }
        PfxPass& last = chain->passes[chain->pass_count - 1];
        last.scale = 1.0f;
        last.generated = kPfxGeneratedRun;
        for (int i = 0; i + 1 < chain->pass_count; ++i) {
            if (chain->passes[i].blend == kPfxBlendScreen) {
                fail("pass '%s': only the last pass may blend", chain->passes[i].name);
                line_error = false;
                return false;
            }
        }
        return true;
    }
};

}  // namespace

extern "C" int pfx_chain_parse(const char* text, const char* name, PfxShaderLoader loader, void* context,
                               PfxChain* chain, char* error, int error_size) {
    if (error != nullptr && error_size > 0) error[0] = '\0';
    if (chain == nullptr) return 0;
    std::memset(chain, 0, sizeof *chain);
    copy_cut(chain->name, name, sizeof chain->name);
    Parser parser{chain, loader != nullptr ? loader : pfx_builtin_only, context, {}};
    if (parser.run(text != nullptr ? text : "")) return 1;
    if (error != nullptr && error_size > 0) {
        if (parser.line_error) {
            std::snprintf(error, size_t(error_size), "line %d: %s", parser.line, parser.message);
        } else {
            std::snprintf(error, size_t(error_size), "%s", parser.message);
        }
    }
    pfx_chain_free(chain);
    return 0;
}

extern "C" char* pfx_read_file(const char* path, char* message, int message_size) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::snprintf(message, size_t(message_size), "cannot open '%s'", path);
        return nullptr;
    }
    char* text = static_cast<char*>(std::malloc(kPfxMaxShaderBytes + 1));
    if (text == nullptr) {
        std::fclose(file);
        std::snprintf(message, size_t(message_size), "out of memory");
        return nullptr;
    }
    const size_t length = std::fread(text, 1, kPfxMaxShaderBytes + 1, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::free(text);
        std::snprintf(message, size_t(message_size), "cannot open '%s'", path);
        return nullptr;
    }
    if (length > size_t(kPfxMaxShaderBytes)) {
        std::free(text);
        std::snprintf(message, size_t(message_size), "'%s' too large", path);
        return nullptr;
    }
    text[length] = '\0';
    return text;
}

extern "C" char* pfx_builtin_only(const char* argument, void*, char* message, int message_size) {
    static const char kPrefix[] = "builtin:";
    if (std::strncmp(argument, kPrefix, sizeof kPrefix - 1) != 0) {
        std::snprintf(message, size_t(message_size), "built-in presets take built-in shaders only: '%s'", argument);
        return nullptr;
    }
    const char* source = pfx_builtin_shader(argument + sizeof kPrefix - 1);
    if (source == nullptr) {
        std::snprintf(message, size_t(message_size), "unknown built-in shader '%s'", argument + sizeof kPrefix - 1);
        return nullptr;
    }
    char* copy = strdup(source);
    if (copy == nullptr) std::snprintf(message, size_t(message_size), "out of memory");
    return copy;
}

extern "C" char* pfx_file_loader(const char* argument, void* context, char* message, int message_size) {
    if (std::strncmp(argument, "builtin:", 8) == 0) return pfx_builtin_only(argument, context, message, message_size);
    const char* folder = static_cast<const char*>(context);
    if (argument[0] == '/' || folder == nullptr) return pfx_read_file(argument, message, message_size);
    char path[kPathSize];
    const int length = std::snprintf(path, sizeof path, "%s/%s", folder, argument);
    if (length < 0 || length >= int(sizeof path)) {
        std::snprintf(message, size_t(message_size), "cannot open '%s'", path);
        return nullptr;
    }
    return pfx_read_file(path, message, message_size);
}

extern "C" int pfx_chain_load_file(const char* path, PfxChain* chain, char* error, int error_size) {
    if (error != nullptr && error_size > 0) error[0] = '\0';
    if (chain == nullptr) return 0;
    char message[kMessageSize];
    char* text = path != nullptr ? pfx_read_file(path, message, sizeof message) : nullptr;
    if (text == nullptr) {
        std::memset(chain, 0, sizeof *chain);
        if (path == nullptr) std::snprintf(message, sizeof message, "cannot open ''");
        if (error != nullptr && error_size > 0) std::snprintf(error, size_t(error_size), "%s", message);
        return 0;
    }
    char folder[kPathSize];
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr) {
        const size_t length = size_t(slash - path) < sizeof folder - 1 ? size_t(slash - path) : sizeof folder - 1;
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const int parsed =
        pfx_chain_parse(text, path, pfx_file_loader, slash != nullptr ? folder : nullptr, chain, error, error_size);
    std::free(text);
    return parsed;
}

extern "C" int pfx_chain_builtin(const char* name, PfxChain* chain, char* error, int error_size) {
    const char* text = pfx_builtin_preset(name);
    if (text == nullptr) {
        if (chain != nullptr) std::memset(chain, 0, sizeof *chain);
        if (error != nullptr && error_size > 0) {
            std::snprintf(error, size_t(error_size), "unknown preset '%s'", name != nullptr ? name : "");
        }
        return 0;
    }
    return pfx_chain_parse(text, name, pfx_builtin_only, nullptr, chain, error, error_size);
}

extern "C" int pfx_chain_set_uniform(PfxChain* chain, const char* name, int count, const float* values) {
    if (chain == nullptr || name == nullptr || values == nullptr || count < 1) return 0;
    const int n = count < 4 ? count : 4;
    int changed = 0;
    for (int p = 0; p < chain->pass_count; ++p) {
        PfxPass& pass = chain->passes[p];
        for (int u = 0; u < pass.uniform_count; ++u) {
            if (std::strcmp(pass.uniforms[u].name, name) != 0) continue;
            std::memcpy(pass.uniforms[u].values, values, sizeof(float) * size_t(n));
            ++changed;
        }
    }
    return changed;
}

extern "C" void pfx_chain_free(PfxChain* chain) {
    if (chain == nullptr) return;
    for (PfxPass& pass : chain->passes) {
        std::free(pass.shader);
        pass.shader = nullptr;
    }
    chain->pass_count = 0;
}
