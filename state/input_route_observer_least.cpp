// Stands in for the input-route observer until its owner is built: it accepts every route, notes
// nothing, never ends a route, and opens its output files in the folder it was given.
#include "state/input_route_observer.h"

#include <filesystem>
#include <string>

namespace {

std::string s_folder;

}  // namespace

extern "C" void input_route_observer_set_output_folder(const char* folder) { s_folder = folder ? folder : ""; }

extern "C" FILE* input_route_observer_open_output(const char* name) {
    if (s_folder.empty() || name == nullptr) return nullptr;
    std::error_code ec;
    std::filesystem::create_directories(s_folder, ec);
    return std::fopen((std::filesystem::path(s_folder) / std::filesystem::path(name).filename()).c_str(), "w");
}

extern "C" int input_route_observer_init(uint32_t) { return 1; }
extern "C" int input_route_observer_dualshock_init(uint32_t) { return 1; }
extern "C" void input_route_observer_applied(uint16_t, int, int) {}
extern "C" void input_route_observer_dualshock_applied(uint16_t, uint32_t, int, int, int) {}
extern "C" void input_route_observer_boundary(uint64_t, uint64_t) {}
extern "C" int input_route_observer_terminal_frame(void) { return 0; }
extern "C" void input_route_observer_input(uint16_t) {}
extern "C" void input_route_observer_source_frame(uint64_t) {}
extern "C" void input_route_observer_dualshock_input(uint16_t, uint32_t, uint8_t) {}
extern "C" void input_route_observer_resume(void) {}
