// Which disc image a game run mounts: the remembered disc, the selected disc of a set, normalised.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The image the drive would open for a remembered disc path, made absolute against `base`; empty
// for an empty path.
std::filesystem::path resolve_persisted_disc_path(const std::filesystem::path& remembered,
                                                  const std::filesystem::path& base);
// Roster disc `selected` (1-based) of a set of two or more discs, or `current` unchanged when it
// already is that disc or the number is outside the roster.
std::string resolve_selected_disc(const std::vector<std::string>& roster, int selected, const std::string& current);
// The image the drive opens for the path.
std::string normalize_disc_path_for_launch(const std::string& path);
