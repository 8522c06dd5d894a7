// The disc roster that start-up keeps for the run, from game.toml: set discs, their serials and the
// disc numbers this build boots.
#pragma once

#include <string>
#include <vector>

struct DiscRosterRun {
    std::vector<std::string> paths;    // disc images of the set, in set order
    std::vector<std::string> serials;  // expected serial of each set disc, same order
    std::vector<int> booted;           // set-disc numbers (from 1) this build boots; empty: all
};

const DiscRosterRun& front_end_disc_roster();
void set_front_end_disc_roster(const DiscRosterRun& roster);
// True only when the roster names the discs this program runs and the image is a set disc not among
// them, by path or by its identified serial.
bool disc_belongs_to_other_program(const std::string& path);
