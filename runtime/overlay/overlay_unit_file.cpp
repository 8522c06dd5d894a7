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

// Where the dynamic symbol table and its names lie in the file, how many symbols it holds, and
// the first one a lookup by name can find.
struct DynamicSymbols {
    uint64_t symbols_offset = 0;
    uint64_t count = 0;
    uint64_t first = 0;
    uint64_t names_offset = 0;
    uint64_t names_size = 0;
};

// The file offset of `size` bytes at virtual address `address` inside one loaded segment.
bool file_offset(const Image& image, uint64_t address, uint64_t size, uint64_t* offset) {
    for (const Elf64_Phdr& ph : image.loads) {
        if (address < ph.p_vaddr || address - ph.p_vaddr > ph.p_filesz || size > ph.p_filesz - (address - ph.p_vaddr)) {
            continue;
        }
        *offset = ph.p_offset + (address - ph.p_vaddr);
        return true;
    }
    return false;
}

// The number of symbols a GNU hash table at virtual address `address` covers: one past the last
// symbol any bucket's chain reaches; `*first` is the first symbol it hashes (those before it are
// never found by name).
std::string gnu_hash_count(const Image& image, uint64_t address, uint64_t* first_hashed, uint64_t* count) {
    uint32_t header[4];
    uint64_t at = 0;
    if (!file_offset(image, address, sizeof header, &at) || !read_at(image.fd, at, header, sizeof header, image.size)) {
        return "its symbol tables lie outside the file";
    }
    const uint64_t buckets = header[0];
    const uint64_t first = header[1];
    *first_hashed = first;
    const uint64_t bloom_words = header[2];
    if (buckets == 0 || buckets > kTableCap / 4 || bloom_words > kTableCap / 8) return "its symbol tables are malformed";
    std::vector<uint32_t> bucket(static_cast<size_t>(buckets));
    const uint64_t buckets_at = address + sizeof header + bloom_words * 8;
    if (!file_offset(image, buckets_at, buckets * 4, &at) || !read_at(image.fd, at, bucket.data(), buckets * 4, image.size)) {
        return "its symbol tables lie outside the file";
    }
    uint64_t last = 0;
    for (const uint32_t b : bucket) last = b > last ? b : last;
    if (last < first) {
        *count = first;
        return {};
    }
    const uint64_t chains_at = buckets_at + buckets * 4;
    for (uint64_t index = last;; ++index) {
        if (index - first > kTableCap / 4) return "its symbol tables are malformed";
        uint32_t word = 0;
        if (!file_offset(image, chains_at + (index - first) * 4, 4, &at) || !read_at(image.fd, at, &word, 4, image.size)) {
            return "its symbol tables lie outside the file";
        }
        if ((word & 1) != 0) {
            *count = index + 1;
            return {};
        }
    }
}

// The dynamic symbol table found through the dynamic segment, as the loader finds it.
std::string dynamic_symbols(const Image& image, const std::vector<Elf64_Phdr>& phs, DynamicSymbols* table) {
    const Elf64_Phdr* dynamic = nullptr;
    for (const Elf64_Phdr& ph : phs) {
        if (ph.p_type == PT_DYNAMIC) dynamic = &ph;
    }
    if (dynamic == nullptr) return "it has no table of exported symbols";
    if (dynamic->p_filesz > kTableCap) return "its symbol tables are malformed";
    std::vector<Elf64_Dyn> entries(size_t(dynamic->p_filesz / sizeof(Elf64_Dyn)));
    if (!read_at(image.fd, dynamic->p_offset, entries.data(), uint64_t(entries.size()) * sizeof(Elf64_Dyn), image.size)) {
        return "its symbol tables lie outside the file";
    }
    uint64_t symbols = 0, names = 0, names_size = 0, entry_size = sizeof(Elf64_Sym), hash = 0, gnu_hash = 0;
    bool has_symbols = false, has_names = false;
    for (const Elf64_Dyn& d : entries) {
        if (d.d_tag == DT_NULL) break;
        switch (d.d_tag) {
            case DT_SYMTAB: symbols = d.d_un.d_ptr; has_symbols = true; break;
            case DT_STRTAB: names = d.d_un.d_ptr; has_names = true; break;
            case DT_STRSZ: names_size = d.d_un.d_val; break;
            case DT_SYMENT: entry_size = d.d_un.d_val; break;
            case DT_HASH: hash = d.d_un.d_ptr; break;
            case DT_GNU_HASH: gnu_hash = d.d_un.d_ptr; break;
            default: break;
        }
    }
    if (!has_symbols || !has_names || (hash == 0 && gnu_hash == 0)) return "it has no table of exported symbols";
    if (entry_size != sizeof(Elf64_Sym) || names_size == 0 || names_size > kTableCap) {
        return "its symbol tables are malformed";
    }
    // The loader looks symbols up in the GNU table whenever there is one, so a file with both tables
    // is read by the GNU table too: the other can name another set of symbols.
    uint64_t count = 0;
    uint64_t first = 0;
    if (gnu_hash != 0) {
        if (std::string why = gnu_hash_count(image, gnu_hash, &first, &count); !why.empty()) return why;
    } else {
        uint32_t header[2];
        uint64_t at = 0;
        if (!file_offset(image, hash, sizeof header, &at) || !read_at(image.fd, at, header, sizeof header, image.size)) {
            return "its symbol tables lie outside the file";
        }
        count = header[1];
    }
    if (count > kTableCap / sizeof(Elf64_Sym)) return "its symbol tables are malformed";
    if (!file_offset(image, symbols, count * sizeof(Elf64_Sym), &table->symbols_offset) ||
        !file_offset(image, names, names_size, &table->names_offset)) {
        return "its symbol tables lie outside the file";
    }
    table->count = count;
    table->first = first;
    table->names_size = names_size;
    return {};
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
    if (eh.e_phentsize != sizeof(Elf64_Phdr)) return "its ELF headers are malformed";
    std::vector<Elf64_Phdr> phs(eh.e_phnum);
    if (!read_at(fd, eh.e_phoff, phs.data(), uint64_t(phs.size()) * sizeof(Elf64_Phdr), image.size)) {
        return "its program headers lie outside the file";
    }
    for (const Elf64_Phdr& ph : phs) {
        if (ph.p_type == PT_LOAD) image.loads.push_back(ph);
    }
    // The symbols the loader binds by: those the dynamic segment names, never the section headers,
    // which the loader does not read and which can say something else.
    DynamicSymbols table;
    if (std::string why = dynamic_symbols(image, phs, &table); !why.empty()) return why;
    std::vector<Elf64_Sym> syms(size_t(table.count));
    std::vector<char> names(size_t(table.names_size) + 1, '\0');
    if (!read_at(fd, table.symbols_offset, syms.data(), uint64_t(syms.size()) * sizeof(Elf64_Sym), image.size) ||
        !read_at(fd, table.names_offset, names.data(), table.names_size, image.size)) {
        return "its symbol tables lie outside the file";
    }
    const uint64_t names_size = table.names_size;
    for (uint64_t index = table.first; index < table.count; ++index) {
        const Elf64_Sym& sym = syms[size_t(index)];
        if (sym.st_name >= names_size || sym.st_shndx == SHN_UNDEF) continue;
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
    // The walk ends at the data folder that holds the cache root: whoever can write that folder can
    // put a cache root of their own in its place.
    std::string data = top;
    if (const size_t slash = data.rfind('/'); slash != std::string::npos) data.erase(slash == 0 ? 1 : slash);
    std::string folder = path;
    for (;;) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) {
            folder = ".";
        } else {
            folder.erase(slash == 0 ? 1 : slash);
        }
        // The root and the data folder may be reached through a link; the folders below it may not.
        const bool at_root = !below_root || folder.size() <= top.size() || folder == "/" || folder == ".";
        const bool at_top = !below_root || folder.size() <= data.size() || folder == "/" || folder == ".";
        struct stat fs;
        if ((at_root ? stat(folder.c_str(), &fs) : lstat(folder.c_str(), &fs)) != 0) {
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
