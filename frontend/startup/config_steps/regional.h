// Regional start-up: the catalog of regional backends beside the program, the disc it selects,
// and the probe options that ask the package about a disc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace PSXZorvV4::regional {

// One backend of the catalog "regional-launch.toml".
struct Profile {
    std::string id;      // boot serial of its disc
    std::string sha256;  // of the disc's data file, 64 lower-case hex digits
    uint64_t size = 0;   // byte size of the disc's data file
    std::filesystem::path backend;  // absolute, canonical, inside the catalog's folder
};

// First step of main after --help: 0 or more ends the process with that status; negative continues.
int startup(int argc, char** argv);

// Reads the catalog near the program; throws with the message on a bad catalog.
void load(const std::string& program_path);
// The profile whose disc this is (and, with `require_backend`, whose backend exists), or null.
const Profile* identify(const std::string& disc, bool require_backend);
// Writes the selection record "europe-selection.toml"; throws on failure.
void remember(const Profile& profile, const std::string& disc);
// The launcher's disc choice: 0 no catalog or this backend's disc, 1 another backend's, -1 none or error.
int picked(const char* disc);
// The canonical path of a catalog backend; throws when it is absolute or leaves the package.
std::filesystem::path inside(const std::string& backend);

const std::filesystem::path& root();
const std::filesystem::path& self();
const std::vector<Profile>& profiles();
bool disc_selection_locked();
const std::string& selected_disc();
const Profile* pending();
const std::string& pending_disc();
// Nothing in the program reads the passed-on arguments; tests read them through it.
const std::vector<std::string>& launch_flags();

// Back to the state of a process that has read no catalog.
void reset();

}  // namespace PSXZorvV4::regional
