// VRAM glyph patches and the translation report: stats, reload, patches, glyph labels and the
// capture list.
#include "text/report/xlate_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "gpu/backend.h"
#include "text/tables/xlate_state.h"

int vram_patches_apply_locked(int x, int y, int w, int h, bool force) {
    int written = 0;
    for (VramPatch& p : xlate_state().vram_patches) {
        if (!force && (p.x < x || p.y < y || p.x + p.w > x + w || p.y + p.h > y + h)) continue;
        bool match = true;
        for (int row = 0; row < p.h && match; ++row) {
            for (int col = 0; col < p.w; ++col) {
                if (gr_vram_read(p.x + col, p.y + row) != p.src[size_t(row * p.w + col)]) {
                    match = false;
                    break;
                }
            }
        }
        if (!match) continue;
        for (int row = 0; row < p.h; ++row) {
            for (int col = 0; col < p.w; ++col) gr_vram_write(p.x + col, p.y + row, p.dst[size_t(row * p.w + col)]);
        }
        ++p.applied;
        ++written;
    }
    return written;
}

extern "C" void text_xlate_vram_upload(int x, int y, int w, int h) {
    XlateState& s = xlate_state();
    if (s.vram_patch_count.load(std::memory_order_relaxed) < 1 || !s.apply.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g_mtx);
    vram_patches_apply_locked(x, y, w, h, false);
}

namespace {

// A report under construction that never passes the end of its buffer.
class Out {
public:
    Out(char* buffer, int size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
    int room() const { return size_ - 1 - used_; }
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (room() <= 0) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer_ + used_, size_t(size_ - used_), format, args);
        va_end(args);
        if (n > 0) used_ += n < size_ - used_ ? n : size_ - 1 - used_;
    }
    int length() const { return used_; }

private:
    char* buffer_;
    int size_;
    int used_ = 0;
};

std::string json_escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out;
}

void stats(Out& out) {
    const XlateState& s = xlate_state();
    size_t labels_written = 0, inplace_written = 0;
    unsigned long long vram_applied = 0;
    for (const GlyphLabel& l : s.glyph_labels) labels_written += l.written ? 1 : 0;
    for (const MsgInplace& m : s.inplace) inplace_written += m.written ? 1 : 0;
    for (const VramPatch& p : s.vram_patches) vram_applied += p.applied;
    out.add("{\"lang\":\"%s\",\"apply\":%s,\"capture\":%s,\"table_entries\":%zu,\"distinct_captured\":%zu,"
            "\"calls\":%llu,\"hits\":%llu,\"glyph_labels\":%zu,\"glyph_patched\":%zu,\"glyph_pending\":%d,"
            "\"vram_patches\":%zu,\"vram_applied\":%llu,\"msg_inplace\":%zu,\"msg_inplace_patched\":%zu,"
            "\"msg_inplace_pending\":%d}",
            json_escaped(s.lang).c_str(), s.apply ? "true" : "false", s.capture ? "true" : "false", s.entries.size(),
            s.captures.size(), static_cast<unsigned long long>(s.calls.load()),
            static_cast<unsigned long long>(s.hits.load()), s.glyph_labels.size(), labels_written,
            s.glyph_pending.load(), s.vram_patches.size(), vram_applied, s.inplace.size(), inplace_written,
            s.inplace_pending.load());
}

void vpatch(Out& out) {
    XlateState& s = xlate_state();
    const int now = s.apply ? vram_patches_apply_locked(0, 0, 0, 0, true) : 0;
    out.add("{\"applied_now\":%d,\"patches\":[", now);
    bool first = true;
    for (const VramPatch& p : s.vram_patches) {
        if (out.room() < 160) break;
        out.add("%s{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"applied\":%llu}", first ? "" : ",", p.x, p.y, p.w, p.h,
                static_cast<unsigned long long>(p.applied));
        first = false;
    }
    out.add("]}");
}

void glyphs(Out& out) {
    out.add("[");
    bool first = true;
    for (const GlyphLabel& l : xlate_state().glyph_labels) {
        if (out.room() < 256) break;
        out.add("%s{\"addr\":\"%08x\",\"width\":%u,\"patched\":%s,\"en\":\"%s\"}", first ? "" : ",", l.addr, l.width,
                l.written ? "true" : "false", json_escaped(l.text).c_str());
        first = false;
    }
    out.add("]");
}

void captures(Out& out, bool todo) {
    out.add("[");
    bool first = true;
    for (const auto& [key, rec] : xlate_state().captures) {
        if (todo && rec.known) continue;
        if (out.room() < 512) break;
        out.add("%s{\"hash\":\"%016llx\",\"addr\":\"%08x\",\"pc\":\"%08x\",\"ra\":\"%08x\",\"len\":%u,\"count\":%llu,"
                "\"term\":\"%s\",\"xl\":%s,\"hex\":\"",
                first ? "" : ",", static_cast<unsigned long long>(key), rec.addr, rec.pc, rec.ra, unsigned(rec.len),
                static_cast<unsigned long long>(rec.count), rec.term == 2 ? "ffff" : "nul", rec.known ? "true" : "false");
        for (unsigned i = 0; i < rec.held && out.room() >= 4; ++i) out.add("%02x", rec.head[i]);
        out.add("\"}");
        first = false;
    }
    out.add("]");
}

}  // namespace

extern "C" int text_xlate_debug_json(const char* action, char* buffer, int size) {
    if (buffer == nullptr || size < 1) return 0;
    if (action == nullptr) action = "stats";
    Out out(buffer, size);
    std::lock_guard<std::mutex> lock(g_mtx);
    if (std::strcmp(action, "stats") == 0) {
        stats(out);
    } else if (std::strcmp(action, "reload") == 0) {
        load_tables_locked();
        out.add("{\"reloaded\":true,\"entries\":%zu}", xlate_state().entries.size());
    } else if (std::strcmp(action, "vpatch") == 0) {
        vpatch(out);
    } else if (std::strcmp(action, "glyph") == 0) {
        glyphs(out);
    } else {
        captures(out, std::strcmp(action, "todo") == 0);
    }
    return out.length();
}
