// The setup host's process entry: answers its modes or hands over to the built product.
#include <cstdio>

#include "setup/startup_modes.h"

int main(int argc, char** argv) {
    psx_game_codegen_forward_if_built(argc, argv);
    std::fprintf(stderr,
                 "psxzorv-codegen: no product to hand over to. Prepare one for your disc with:\n"
                 "  %s --prepare --disc <your disc image> [--bios <BIOS file>]\n",
                 argc > 0 ? argv[0] : "psxzorv-setup");
    return 2;
}
