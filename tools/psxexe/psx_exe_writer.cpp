// PS-X EXE writer: ELF32 parsing, text layout, header fields and the temporary-file write.
#include "tools/psxexe/psx_exe_writer.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace psxexe {
namespace {

constexpr uint16_t kElfTypeExec = 2;
constexpr uint16_t kElfMachineMips = 8;
constexpr uint32_t kElfHeaderSize = 52;
constexpr uint32_t kProgramHeaderSize = 32;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 16;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kRamSize = 0x800000;
constexpr char kMagic[] = "PS-X EXE";
constexpr char kRegion[] = "Sony Computer Entertainment Inc. for North America area";
constexpr char kGuardMarker[] = "PSXZGRD1";
constexpr uint32_t kRegionOffset = 76;
constexpr uint32_t kGuardMarkerOffset = 2016;
constexpr uint32_t kGuardSizeOffset = 2024;

uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// True when [offset, offset + size) lies inside a buffer of `total` bytes (no wrap-around).
bool in_file(uint64_t offset, uint64_t size, size_t total) {
    return offset <= total && size <= total - offset;
}

// KUSEG, KSEG0 or KSEG1 with the range inside that segment's 8 MiB RAM window.
bool in_main_ram(uint32_t address, uint64_t size) {
    const uint32_t segment = address >> 29;
    if (segment != 0 && segment != 4 && segment != 5) {
        return false;
    }
    return (address & 0x1FFFFFFF) + size <= kRamSize;
}

struct Segment {
    uint32_t offset, vaddr, filesz, memsz;
};

struct Symbols {
    std::optional<uint32_t> bss_start, end, gp;
};

bool read_segments(const std::vector<uint8_t>& elf, std::vector<Segment>& segments, std::string& error) {
    const uint32_t phoff = get32(elf, 28);
    const uint16_t phentsize = get16(elf, 42);
    const uint16_t phnum = get16(elf, 44);
    if (phnum != 0 && (phentsize < kProgramHeaderSize ||
                       !in_file(phoff, static_cast<uint64_t>(phentsize) * phnum, elf.size()))) {
        error = "ELF program header table lies outside the file";
        return false;
    }
    for (uint16_t i = 0; i < phnum; ++i) {
        const size_t at = phoff + static_cast<size_t>(i) * phentsize;
        if (get32(elf, at) != kPtLoad) {
            continue;
        }
        const Segment s{get32(elf, at + 4), get32(elf, at + 8), get32(elf, at + 16), get32(elf, at + 20)};
        if (s.memsz == 0) {
            continue;
        }
        if (s.filesz > s.memsz) {
            error = fmt::format("segment at 0x{:08X}: file size 0x{:X} exceeds memory size 0x{:X}", s.vaddr,
                                s.filesz, s.memsz);
            return false;
        }
        if (!in_file(s.offset, s.filesz, elf.size())) {
            error = fmt::format("segment at 0x{:08X}: bytes 0x{:X}+0x{:X} lie beyond the end of the file", s.vaddr,
                                s.offset, s.filesz);
            return false;
        }
        segments.push_back(s);
    }
    if (segments.empty()) {
        error = "ELF file has no loadable segments";
        return false;
    }
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.vaddr < b.vaddr; });
    for (size_t i = 1; i < segments.size(); ++i) {
        const uint64_t previous_end = static_cast<uint64_t>(segments[i - 1].vaddr) + segments[i - 1].memsz;
        if (segments[i].vaddr < previous_end) {
            error = fmt::format("segments at 0x{:08X} and 0x{:08X} overlap", segments[i - 1].vaddr, segments[i].vaddr);
            return false;
        }
        if (segments[i].vaddr - previous_end > kMaxSegmentGap) {
            error = fmt::format("gap of 0x{:X} bytes between segments at 0x{:08X} and 0x{:08X} exceeds 0x{:X}",
                                segments[i].vaddr - previous_end, segments[i - 1].vaddr, segments[i].vaddr,
                                kMaxSegmentGap);
            return false;
        }
    }
    return true;
}

// Looks up __bss_start, _end and _gp in the symbol table, if the file has one.
bool read_symbols(const std::vector<uint8_t>& elf, Symbols& symbols, std::string& error) {
    const uint32_t shoff = get32(elf, 32);
    const uint16_t shentsize = get16(elf, 46);
    const uint16_t shnum = get16(elf, 48);
    if (shoff == 0 || shnum == 0) {
        return true;
    }
    if (shentsize < kSectionHeaderSize || !in_file(shoff, static_cast<uint64_t>(shentsize) * shnum, elf.size())) {
        error = "ELF section header table lies outside the file";
        return false;
    }
    auto section = [&](uint32_t index) { return shoff + static_cast<size_t>(index) * shentsize; };
    for (uint16_t i = 0; i < shnum; ++i) {
        const size_t sh = section(i);
        if (get32(elf, sh + 4) != kShtSymtab) {
            continue;
        }
        const uint32_t sym_offset = get32(elf, sh + 16);
        const uint32_t sym_size = get32(elf, sh + 20);
        const uint32_t link = get32(elf, sh + 24);
        const uint32_t entsize = get32(elf, sh + 36) == 0 ? kSymbolSize : get32(elf, sh + 36);
        if (link >= shnum || entsize < kSymbolSize || !in_file(sym_offset, sym_size, elf.size())) {
            error = "ELF symbol table is malformed";
            return false;
        }
        const uint32_t str_offset = get32(elf, section(link) + 16);
        const uint32_t str_size = get32(elf, section(link) + 20);
        if (!in_file(str_offset, str_size, elf.size())) {
            error = "ELF symbol string table lies outside the file";
            return false;
        }
        const char* strings = reinterpret_cast<const char*>(elf.data() + str_offset);
        for (uint32_t at = 0; at + kSymbolSize <= sym_size; at += entsize) {
            const uint32_t name = get32(elf, sym_offset + at);
            const uint32_t value = get32(elf, sym_offset + at + 4);
            if (name >= str_size) {
                continue;
            }
            const std::string_view text(strings + name, strnlen(strings + name, str_size - name));
            if (text == "__bss_start") {
                symbols.bss_start = value;
            } else if (text == "_end") {
                symbols.end = value;
            } else if (text == "_gp") {
                symbols.gp = value;
            }
        }
    }
    return true;
}

bool check_elf_header(const std::vector<uint8_t>& elf, std::string& error) {
    if (elf.size() < 4 || std::memcmp(elf.data(), "\x7F" "ELF", 4) != 0) {
        error = "not an ELF file";
        return false;
    }
    if (elf.size() < kElfHeaderSize) {
        error = fmt::format("ELF file is truncated: {} bytes", elf.size());
        return false;
    }
    if (elf[4] != 1) {
        error = "ELF file is not 32-bit (ELFCLASS32 required)";
        return false;
    }
    if (elf[5] != 1) {
        error = "ELF file is not little-endian";
        return false;
    }
    if (get16(elf, 18) != kElfMachineMips) {
        error = fmt::format("ELF machine {} is not MIPS", get16(elf, 18));
        return false;
    }
    if (get16(elf, 16) != kElfTypeExec) {
        error = fmt::format("ELF type {} is not a linked executable", get16(elf, 16));
        return false;
    }
    return true;
}

}  // namespace

bool build_exe(const std::vector<uint8_t>& elf, const Options& options, std::vector<uint8_t>& exe,
               std::string& error) {
    exe.clear();
    std::vector<Segment> segments;
    Symbols symbols;
    if (!check_elf_header(elf, error) || !read_segments(elf, segments, error) || !read_symbols(elf, symbols, error)) {
        return false;
    }

    const uint32_t load = segments.front().vaddr;
    uint64_t image_end = load;
    uint64_t memory_end = load;
    for (const Segment& s : segments) {
        if (s.filesz != 0) {
            image_end = std::max<uint64_t>(image_end, static_cast<uint64_t>(s.vaddr) + s.filesz);
        }
        memory_end = std::max<uint64_t>(memory_end, static_cast<uint64_t>(s.vaddr) + s.memsz);
    }
    if (image_end == load) {
        error = "loadable segments hold no bytes of the file";
        return false;
    }
    const uint64_t text_size = (image_end - load + kTextAlign - 1) / kTextAlign * kTextAlign;
    if (!in_main_ram(load, std::max<uint64_t>(text_size, memory_end - load))) {
        error = fmt::format("image 0x{:08X}-0x{:08X} does not fit in main RAM", load,
                            load + std::max<uint64_t>(text_size, memory_end - load));
        return false;
    }
    const uint32_t entry = get32(elf, 24);
    if (entry < load || entry >= image_end || (entry & 3) != 0) {
        error = fmt::format("entry point 0x{:08X} is not a word inside the text 0x{:08X}-0x{:08X}", entry, load,
                            image_end);
        return false;
    }

    uint32_t bss_address = 0, bss_size = 0;
    if (symbols.bss_start && symbols.end) {
        if (*symbols.end < *symbols.bss_start) {
            error = fmt::format("_end 0x{:08X} lies below __bss_start 0x{:08X}", *symbols.end, *symbols.bss_start);
            return false;
        }
        bss_address = *symbols.bss_start;
        bss_size = *symbols.end - *symbols.bss_start;
    } else if (memory_end > image_end) {
        bss_address = static_cast<uint32_t>(image_end);
        bss_size = static_cast<uint32_t>(memory_end - image_end);
    }
    if (bss_size != 0 && (bss_address < load || !in_main_ram(bss_address, bss_size))) {
        error = fmt::format("BSS 0x{:08X}-0x{:08X} is not in main RAM above the load address 0x{:08X}", bss_address,
                            static_cast<uint64_t>(bss_address) + bss_size, load);
        return false;
    }

    if (options.guard_size != 0 &&
        (options.guard_size % 4 != 0 || options.guard_size > kMaxGuardSize || options.guard_size + 4 > text_size)) {
        error = fmt::format("guard size {} must be a multiple of 4, at most {}, and leave 4 bytes of the {}-byte text",
                            options.guard_size, kMaxGuardSize, text_size);
        return false;
    }

    std::vector<uint8_t> out(kHeaderSize + text_size, 0);
    for (const Segment& s : segments) {
        std::memcpy(out.data() + kHeaderSize + (s.vaddr - load), elf.data() + s.offset, s.filesz);
    }
    // The loader clears BSS, so BSS that starts inside the text may only cover zero bytes there.
    if (bss_size != 0 && bss_address < load + text_size) {
        const uint64_t from = bss_address - load;
        const uint64_t to = std::min<uint64_t>(text_size, from + bss_size);
        if (std::any_of(out.begin() + kHeaderSize + from, out.begin() + kHeaderSize + to,
                        [](uint8_t b) { return b != 0; })) {
            error = fmt::format("BSS at 0x{:08X} overlaps non-zero bytes of the text", bss_address);
            return false;
        }
    }

    std::memcpy(out.data(), kMagic, 8);
    put32(out, 16, entry);
    put32(out, 20, symbols.gp.value_or(0));
    put32(out, 24, load);
    put32(out, 28, static_cast<uint32_t>(text_size));
    put32(out, 40, bss_address);
    put32(out, 44, bss_size);
    if (options.set_stack) {
        put32(out, 48, options.stack_pointer);
    }
    std::memcpy(out.data() + kRegionOffset, kRegion, sizeof kRegion - 1);
    if (options.guard_size != 0) {
        std::memcpy(out.data() + kGuardMarkerOffset, kGuardMarker, 8);
        put32(out, kGuardSizeOffset, options.guard_size);
    }

    exe = std::move(out);
    return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = fmt::format("cannot open {}: {}", path, std::strerror(errno));
        return false;
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = fmt::format("cannot read {}", path);
        return false;
    }
    return true;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = fmt::format("cannot create a temporary file for {}: {}", path, std::strerror(errno));
        return false;
    }
    // The first failing call's errno names the reason.
    int failure = fchmod(fd, 0644) == 0 ? 0 : errno;
    size_t done = 0;
    while (failure == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            failure = n == 0 ? EIO : errno;
        }
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        error = fmt::format("cannot write {}: {}", temp, std::strerror(failure));
        ::unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = fmt::format("cannot rename {} to {}: {}", temp, path, std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace psxexe
