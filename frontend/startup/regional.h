// Regional start-up: the regional catalog beside the program and the disc it selects.
#pragma once

#include <string>
#include <vector>

namespace PSXZorvV4::regional {

// 0 or more ends the process with that status; negative continues.
int startup(int argc, char** argv);
const std::vector<std::string>& profiles();
const std::string& self();
const std::string& selected_disc();

}  // namespace PSXZorvV4::regional
