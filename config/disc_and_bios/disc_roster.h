// The disc roster of a multi-disc set: placing an image in it, serial keys, the expected serial,
// the wrong-disc sentence and region labels.
#pragma once

#include <string>
#include <vector>

namespace PSXZorvV4 {

struct DiscIdentity;

// The absolute, lexically normal path without its extension.
std::string disc_roster_key(const std::string& path);
// Position (from 0) by path key, else by the one roster path with the same capitalised stem; else -1.
int disc_roster_index(const std::vector<std::string>& paths, const std::string& path);
// The roster paths this build boots: the discs at the subset's 1-based numbers in its order (numbers
// outside the roster skipped, duplicates kept); the whole roster for an empty subset.
std::vector<std::string> disc_roster_program_subset(const std::vector<std::string>& roster,
                                                     const std::vector<int>& subset);
// Letters and digits upper-cased; four letters (five when the fifth is a letter) and five digits give
// "ABCD-12345", anything else the whole text upper-cased.
std::string disc_roster_serial_key(const std::string& serial);
// The non-empty serials joined with ", ", well-formed ones as their key.
std::string disc_roster_serial_list(const std::vector<std::string>& serials);
// 0 the roster serials cannot judge, 1 the serial is one of the set's, 2 it is not (or is empty).
int disc_roster_judge_serial(const std::vector<std::string>& serials, size_t disc_count, const std::string& serial);
// The serial the image at `path` must carry (possibly empty).
std::string disc_roster_expected_serial(const std::vector<std::string>& paths, const std::vector<std::string>& serials,
                                        const std::vector<int>& booted, const std::string& path,
                                        const std::string& build_serial);
// The player's sentence for a wrong disc; empty when both texts are empty.
std::string disc_roster_wrong_disc_sentence(const std::string& found, const std::string& expected);

}  // namespace PSXZorvV4

// The serial by which an image outside the roster is judged (the front end's roster is read).
std::string serial_for_list_judgement(const std::string& path, const PSXZorvV4::DiscIdentity& identity);
// "(USA)", "(Europe)", "(Japan)" or empty.
std::string region_label_from_serial(const std::string& serial);
