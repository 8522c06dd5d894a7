// SDL bound on first use: each SDL function the program calls is a jump through a slot of its own.
// Every slot starts at the first-call routine, which saves the arguments, loads SDL, fills all slots
// and jumps on through the slot it came from.
#include "platform/sdl/sdl_library.h"

#include <dlfcn.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/sdl/sdl_functions.h"

#define SDL_LIBRARY_SLOT_DECLARATION(name) extern "C" __attribute__((visibility("hidden"))) void* sdl_slot_##name;
SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_SLOT_DECLARATION)

// The jump of one function: %r11 carries the slot to the first-call routine. Weak, so that a
// program may put a function of its own in place of SDL's.
#define SDL_LIBRARY_JUMP(name)                   \
    ".weak " #name "\n"                          \
    ".type " #name ", @function\n"               \
    ".p2align 3\n" #name ":\n"                   \
    "    leaq sdl_slot_" #name "(%rip), %r11\n"  \
    "    jmpq *(%r11)\n"                         \
    ".size " #name ", . - " #name "\n"
#define SDL_LIBRARY_SLOT(name)         \
    ".hidden sdl_slot_" #name "\n"     \
    "sdl_slot_" #name ":\n"            \
    "    .quad sdl_library_first_call\n"

// The first-call routine keeps every argument register (and %al, the vector count of a variadic
// call) across the load; the stack stays 16-byte aligned at the call.
asm(".pushsection .text\n"
    ".p2align 4\n"
    ".type sdl_library_first_call, @function\n"
    "sdl_library_first_call:\n"
    "    pushq %rbp\n"
    "    movq %rsp, %rbp\n"
    "    pushq %rdi\n"
    "    pushq %rsi\n"
    "    pushq %rdx\n"
    "    pushq %rcx\n"
    "    pushq %r8\n"
    "    pushq %r9\n"
    "    pushq %rax\n"
    "    pushq %r11\n"
    "    subq $128, %rsp\n"
    "    movdqu %xmm0, 0(%rsp)\n"
    "    movdqu %xmm1, 16(%rsp)\n"
    "    movdqu %xmm2, 32(%rsp)\n"
    "    movdqu %xmm3, 48(%rsp)\n"
    "    movdqu %xmm4, 64(%rsp)\n"
    "    movdqu %xmm5, 80(%rsp)\n"
    "    movdqu %xmm6, 96(%rsp)\n"
    "    movdqu %xmm7, 112(%rsp)\n"
    "    call sdl_library_load@PLT\n"
    "    movdqu 0(%rsp), %xmm0\n"
    "    movdqu 16(%rsp), %xmm1\n"
    "    movdqu 32(%rsp), %xmm2\n"
    "    movdqu 48(%rsp), %xmm3\n"
    "    movdqu 64(%rsp), %xmm4\n"
    "    movdqu 80(%rsp), %xmm5\n"
    "    movdqu 96(%rsp), %xmm6\n"
    "    movdqu 112(%rsp), %xmm7\n"
    "    addq $128, %rsp\n"
    "    popq %r11\n"
    "    popq %rax\n"
    "    popq %r9\n"
    "    popq %r8\n"
    "    popq %rcx\n"
    "    popq %rdx\n"
    "    popq %rsi\n"
    "    popq %rdi\n"
    "    popq %rbp\n"
    "    jmpq *(%r11)\n"
    ".size sdl_library_first_call, . - sdl_library_first_call\n"
    SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_JUMP)
    ".popsection\n"
    ".pushsection .data\n"
    ".p2align 3\n"
    SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_SLOT)
    ".popsection\n");

namespace {

struct Binding {
    const char* name;
    void** slot;
};

#define SDL_LIBRARY_BINDING(name) {#name, &sdl_slot_##name},
const Binding kBindings[] = {SDL_LIBRARY_FUNCTIONS(SDL_LIBRARY_BINDING)};

std::atomic<int> s_loaded{0};
Uint32 (*s_was_init)(Uint32) = nullptr;

void* bind(void* library, const char* name) {
    void* address = dlsym(library, name);
    if (address == nullptr) {
        std::fprintf(stderr, "psxzorv: symbol lookup error: %s\n", dlerror());
        std::_Exit(127);
    }
    return address;
}

bool load_and_bind() {
    void* library = dlopen(SDL_LIBRARY_NAME, RTLD_LAZY | RTLD_GLOBAL);
    if (library == nullptr) {
        std::fprintf(stderr, "psxzorv: error while loading shared libraries: %s\n", dlerror());
        std::_Exit(127);
    }
    s_was_init = reinterpret_cast<Uint32 (*)(Uint32)>(bind(library, "SDL_WasInit"));
    for (const Binding& binding : kBindings) __atomic_store_n(binding.slot, bind(library, binding.name), __ATOMIC_RELEASE);
    s_loaded.store(1, std::memory_order_release);
    return true;
}

}  // namespace

extern "C" int sdl_library_loaded(void) { return s_loaded.load(std::memory_order_acquire); }

extern "C" __attribute__((used)) void sdl_library_load(void) {
    static const bool loaded = load_and_bind();
    (void)loaded;
}

// Nothing is initialised before SDL is loaded, so the answer needs no loading.
extern "C" Uint32 SDL_WasInit(Uint32 flags) { return sdl_library_loaded() ? s_was_init(flags) : 0; }
