// Overlay unit files read before they are opened: the owner and modes of the file and its folders,
// and the ABI tag and pair id its exports return, decoded from their x86-64 code.
#include "runtime/overlay/overlay_unit_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/overlay/overlay_cache.h"
#include "runtime/path_trust.h"

namespace {

constexpr uint64_t kTableCap = 64u << 20;

bool read_at(int fd, uint64_t offset, void* out, uint64_t size, uint64_t file_size) {
    if (offset > file_size || size > file_size - offset) return false;
    uint8_t* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += uint64_t(n);
        size -= uint64_t(n);
    }
    return true;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// The value a function leaves in rax when its code is a straight run of frame set-up, constant
// moves, no-operations and jumps to the next instruction, ending in a return; false for any other
// code. The forms are those compilers emit for "return <constant>;" at any optimisation level.
bool constant_return(const uint8_t* code, size_t size, uint64_t* value) {
    bool known = false;
    uint64_t rax = 0;
    size_t at = 0;
    const auto starts = [&](std::initializer_list<uint8_t> bytes) {
        if (size - at < bytes.size()) return false;
        size_t k = 0;
        for (const uint8_t b : bytes) {
            if (code[at + k++] != b) return false;
        }
        return true;
    };
    while (at < size) {
        const size_t left = size - at;
        const uint8_t op = code[at];
        if (op == 0xC3) {  // ret
            *value = rax;
            return known;
        }
        if (starts({0xF3, 0x0F, 0x1E, 0xFA})) at += 4;                  // endbr64
        else if (op == 0x55 || op == 0x5D || op == 0xC9 || op == 0x90) at += 1;  // push/pop rbp, leave, nop
        else if (starts({0x48, 0x89, 0xE5})) at += 3;                    // mov rbp, rsp
        else if (starts({0x48, 0x83, 0xEC})) at += 4;                    // sub rsp, imm8
        else if (starts({0x48, 0x81, 0xEC})) at += 7;                    // sub rsp, imm32
        else if (starts({0x66, 0x90})) at += 2;
        else if (starts({0x0F, 0x1F, 0x00})) at += 3;
        else if (starts({0x0F, 0x1F, 0x40})) at += 4;
        else if (starts({0x0F, 0x1F, 0x44})) at += 5;
        else if (starts({0x66, 0x0F, 0x1F, 0x44})) at += 6;
        else if (starts({0x0F, 0x1F, 0x80})) at += 7;
        else if (starts({0x0F, 0x1F, 0x84})) at += 8;
        else if (starts({0x66, 0x0F, 0x1F, 0x84})) at += 9;
        else if (starts({0xEB, 0x00})) at += 2;                          // jmp to the next instruction
        else if (starts({0xE9, 0x00, 0x00, 0x00, 0x00})) at += 5;
        else if (starts({0x31, 0xC0}) || starts({0x33, 0xC0})) {         // xor eax, eax
            rax = 0;
            known = true;
            at += 2;
        } else if (op == 0xB8 && left >= 5) {                            // mov eax, imm32
            rax = le32(code + at + 1);
            known = true;
            at += 5;
        } else if (starts({0x48, 0xC7, 0xC0}) && left >= 7) {            // mov rax, simm32
            rax = uint64_t(int64_t(int32_t(le32(code + at + 3))));
            known = true;
            at += 7;
        } else if (starts({0x48, 0xB8}) && left >= 10) {                 // movabs rax, imm64
            rax = le64(code + at + 2);
            known = true;
            at += 10;
        } else {
            return false;
        }
    }
    return false;
}

struct Image {
    int fd;
    uint64_t size;
    std::vector<Elf64_Phdr> loads;
};

// The constant the function at virtual address `address` returns.
std::string read_function(const Image& image, const char* name, uint64_t address, uint64_t declared, uint64_t* value) {
    for (const Elf64_Phdr& ph : image.loads) {
        if (address < ph.p_vaddr || address - ph.p_vaddr >= ph.p_filesz) continue;
        uint64_t length = ph.p_filesz - (address - ph.p_vaddr);
        if (declared != 0 && declared < length) length = declared;
        if (length > 64) length = 64;
        uint8_t code[64];
        if (!read_at(image.fd, ph.p_offset + (address - ph.p_vaddr), code, length, image.size)) break;
        if (constant_return(code, size_t(length), value)) return {};
        return std::string(name) + " does not simply return a constant";
    }
    return std::string(name) + " lies outside the file's loaded code";
}

}  // namespace

std::string overlay_unit_read_facts(int fd, OverlayUnitFacts* facts) {
    *facts = OverlayUnitFacts{};
    struct stat st;
    if (fstat(fd, &st) != 0) return std::string("cannot examine the file: ") + std::strerror(errno);
    Image image{fd, uint64_t(st.st_size), {}};
    Elf64_Ehdr eh;
    if (!read_at(fd, 0, &eh, sizeof eh, image.size) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        return "not an ELF file";
    }
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN ||
        eh.e_machine != EM_X86_64) {
        return "not an x86-64 ELF shared object";
    }
    if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0) {
        return "its ELF headers are malformed";
    }
    std::vector<Elf64_Phdr> phs(eh.e_phnum);
    if (!read_at(fd, eh.e_phoff, phs.data(), uint64_t(phs.size()) * sizeof(Elf64_Phdr), image.size)) {
        return "its program headers lie outside the file";
    }
    for (const Elf64_Phdr& ph : phs) {
        if (ph.p_type == PT_LOAD) image.loads.push_back(ph);
    }
    std::vector<Elf64_Shdr> shs(eh.e_shnum);
    if (!read_at(fd, eh.e_shoff, shs.data(), uint64_t(shs.size()) * sizeof(Elf64_Shdr), image.size)) {
        return "its section headers lie outside the file";
    }
    const Elf64_Shdr* dynsym = nullptr;
    for (const Elf64_Shdr& sh : shs) {
        if (sh.sh_type == SHT_DYNSYM) dynsym = &sh;
    }
    if (dynsym == nullptr || dynsym->sh_link >= shs.size() || dynsym->sh_entsize != sizeof(Elf64_Sym)) {
        return "it has no table of exported symbols";
    }
    const Elf64_Shdr& strtab = shs[dynsym->sh_link];
    if (dynsym->sh_size > kTableCap || strtab.sh_size > kTableCap || strtab.sh_size == 0 ||
        dynsym->sh_size > image.size || strtab.sh_size > image.size) {
        return "its symbol tables are malformed";
    }
    std::vector<Elf64_Sym> syms(size_t(dynsym->sh_size / sizeof(Elf64_Sym)));
    std::vector<char> names(size_t(strtab.sh_size) + 1, '\0');
    if (!read_at(fd, dynsym->sh_offset, syms.data(), uint64_t(syms.size()) * sizeof(Elf64_Sym), image.size) ||
        !read_at(fd, strtab.sh_offset, names.data(), strtab.sh_size, image.size)) {
        return "its symbol tables lie outside the file";
    }
    for (const Elf64_Sym& sym : syms) {
        if (sym.st_name >= strtab.sh_size || sym.st_shndx == SHN_UNDEF) continue;
        const unsigned bind = ELF64_ST_BIND(sym.st_info);
        if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
        const char* name = names.data() + sym.st_name;
        const bool abi = std::strcmp(name, "overlay_abi") == 0;
        if (!abi && std::strcmp(name, "overlay_pair_id") != 0) continue;
        if ((abi && facts->has_abi) || (!abi && facts->has_pair_id)) return std::string(name) + " is exported twice";
        uint64_t value = 0;
        if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC) return std::string(name) + " is not a function";
        if (std::string why = read_function(image, name, sym.st_value, sym.st_size, &value); !why.empty()) return why;
        if (abi) {
            facts->has_abi = true;
            facts->abi = uint32_t(value);
        } else {
            facts->has_pair_id = true;
            facts->pair_id = value;
        }
    }
    return {};
}

std::string overlay_unit_trust_problem(const std::string& path, const std::string& root, uid_t user) {
    if (std::string why = path_trust_problem_at(path, user, false); !why.empty()) return why;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return path + " is not a regular file";
    const auto below = [&](std::string top) {
        while (top.size() > 1 && top.back() == '/') top.pop_back();
        return !top.empty() && path.size() > top.size() + 1 && path.compare(0, top.size(), top) == 0 &&
               path[top.size()] == '/';
    };
    // A canonical path (a published unit's) is compared with the canonical root.
    std::string top = root;
    bool below_root = below(top);
    if (!below_root && !root.empty()) {
        char resolved[PATH_MAX];
        if (realpath(root.c_str(), resolved) != nullptr && below(resolved)) {
            top = resolved;
            below_root = true;
        }
    }
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    std::string folder = path;
    for (;;) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) {
            folder = ".";
        } else {
            folder.erase(slash == 0 ? 1 : slash);
        }
        // The root itself may be reached through a link; the folders below it may not.
        const bool at_top = !below_root || folder.size() <= top.size() || folder == "/" || folder == ".";
        struct stat fs;
        if ((at_top ? stat(folder.c_str(), &fs) : lstat(folder.c_str(), &fs)) != 0) {
            return "cannot examine " + folder + ": " + std::strerror(errno);
        }
        if (std::string why = path_trust_problem(folder, fs, user, true); !why.empty()) return why;
        if (at_top) return {};
    }
}

std::string overlay_unit_read_facts_at(const char* path, OverlayUnitFacts* facts) {
    *facts = OverlayUnitFacts{};
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const std::string why = overlay_unit_read_facts(fd, facts);
    close(fd);
    return why;
}

std::string overlay_unit_inspect(const char* path, OverlayUnitFacts* facts) {
    *facts = OverlayUnitFacts{};
    std::string why = overlay_unit_trust_problem(path, overlay_cache_root(), path_trust_user());
    if (why.empty()) why = overlay_unit_read_facts_at(path, facts);
    return why.empty() ? why : "refusing overlay unit " + std::string(path) + ": " + why;
}
