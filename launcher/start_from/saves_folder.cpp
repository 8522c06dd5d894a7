// The saves folder handed to the start-from scan.
#include "launcher/start_from/saves_folder.h"

#include <string>

namespace {
std::string s_folder;
}

void psx_start_from_set_saves_folder(const char* folder) { s_folder = folder != nullptr ? folder : ""; }

const char* psx_start_from_saves_folder() { return s_folder.empty() ? nullptr : s_folder.c_str(); }
