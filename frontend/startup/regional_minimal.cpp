// Regional start-up: this build carries no regional catalog, so start-up always continues.
#include "frontend/startup/regional.h"

namespace PSXZorvV4::regional {

namespace {
const std::vector<std::string> s_profiles;
const std::string s_empty;
}  // namespace

int startup(int, char**) { return -1; }
const std::vector<std::string>& profiles() { return s_profiles; }
const std::string& self() { return s_empty; }
const std::string& selected_disc() { return s_empty; }

}  // namespace PSXZorvV4::regional
