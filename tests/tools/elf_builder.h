// Builds small little-endian MIPS ELF32 executables in memory for the PS-X EXE writer's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace elf_builder {

struct Segment {
    uint32_t type = 1;  // PT_LOAD
    uint32_t vaddr = 0;
    std::vector<uint8_t> bytes;
    uint32_t memsz = 0;  // 0 = bytes.size()
};

struct Spec {
    uint8_t elf_class = 1;   // ELFCLASS32
    uint8_t elf_data = 1;    // little-endian
    uint16_t type = 2;       // ET_EXEC
    uint16_t machine = 8;    // EM_MIPS
    uint32_t entry = 0x80010000;
    std::vector<Segment> segments;
    std::vector<std::pair<std::string, uint32_t>> symbols;  // written as a symbol table when not empty
};

inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Layout: ELF header, program headers, segment bytes, then (with symbols) the symbol table, its
// string table and three section headers (null, .symtab, .strtab).
inline std::vector<uint8_t> build(const Spec& spec) {
    const size_t phoff = 52;
    std::vector<uint8_t> out(phoff + 32 * spec.segments.size(), 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', spec.elf_class, spec.elf_data, 1};
    std::copy(std::begin(ident), std::end(ident), out.begin());
    put16(out, 16, spec.type);
    put16(out, 18, spec.machine);
    put32(out, 20, 1);
    put32(out, 24, spec.entry);
    put32(out, 28, static_cast<uint32_t>(phoff));
    put16(out, 40, 52);
    put16(out, 42, 32);
    put16(out, 44, static_cast<uint16_t>(spec.segments.size()));
    put16(out, 46, 40);
    for (size_t i = 0; i < spec.segments.size(); ++i) {
        const Segment& s = spec.segments[i];
        const size_t ph = phoff + 32 * i;
        const size_t offset = (out.size() + 3) & ~size_t{3};
        out.resize(offset, 0);
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        put32(out, ph, s.type);
        put32(out, ph + 4, static_cast<uint32_t>(offset));
        put32(out, ph + 8, s.vaddr);
        put32(out, ph + 12, s.vaddr);
        put32(out, ph + 16, static_cast<uint32_t>(s.bytes.size()));
        put32(out, ph + 20, s.memsz != 0 ? s.memsz : static_cast<uint32_t>(s.bytes.size()));
    }
    if (spec.symbols.empty()) {
        return out;
    }
    std::vector<uint8_t> strings(1, 0);
    std::vector<uint8_t> symtab(16, 0);  // index 0 is the null symbol
    for (const auto& [name, value] : spec.symbols) {
        const size_t at = symtab.size();
        symtab.resize(at + 16, 0);
        put32(symtab, at, static_cast<uint32_t>(strings.size()));
        put32(symtab, at + 4, value);
        strings.insert(strings.end(), name.begin(), name.end());
        strings.push_back(0);
    }
    out.resize((out.size() + 3) & ~size_t{3}, 0);
    const size_t symoff = out.size();
    out.insert(out.end(), symtab.begin(), symtab.end());
    const size_t stroff = out.size();
    out.insert(out.end(), strings.begin(), strings.end());
    out.resize((out.size() + 3) & ~size_t{3}, 0);
    const size_t shoff = out.size();
    out.resize(shoff + 3 * 40, 0);
    put32(out, shoff + 40 + 4, 2);  // SHT_SYMTAB
    put32(out, shoff + 40 + 16, static_cast<uint32_t>(symoff));
    put32(out, shoff + 40 + 20, static_cast<uint32_t>(symtab.size()));
    put32(out, shoff + 40 + 24, 2);  // linked string table
    put32(out, shoff + 40 + 36, 16);
    put32(out, shoff + 80 + 4, 3);  // SHT_STRTAB
    put32(out, shoff + 80 + 16, static_cast<uint32_t>(stroff));
    put32(out, shoff + 80 + 20, static_cast<uint32_t>(strings.size()));
    put32(out, 32, static_cast<uint32_t>(shoff));
    put16(out, 48, 3);
    return out;
}

// `count` bytes counting up from `first`, so misplaced copies show.
inline std::vector<uint8_t> counting(size_t count, uint8_t first = 1) {
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i) {
        v[i] = static_cast<uint8_t>(first + i);
    }
    return v;
}

}  // namespace elf_builder
