// Disc choice after the launcher: remembered disc number, and a disc of another program of the set.
#include "frontend/startup/disc_choice_step.h"

#include <algorithm>
#include <cstdio>

#include "config/disc_and_bios/disc_choice.h"
#include "config/disc_and_bios/disc_roster.h"
#include "config/disc_and_bios/disc_roster_run.h"

void settle_disc_choice(StartupState& state) {
    if (state.options.disc || !state.config) return;
    std::vector<std::string> roster;
    for (const auto& disc : state.config->discs) roster.push_back(disc.string());
    const std::vector<int> subset(state.config->program_discs.begin(), state.config->program_discs.end());
    const std::vector<std::string> booted = PSXZorvV4::disc_roster_program_subset(roster, subset);
    if (booted.empty()) return;
    const int count = int(booted.size());
    int number = state.settings.has_disc_selected ? std::clamp(int(state.settings.disc_selected), 1, count) : 0;
    if (count >= 2) {
        if (number == 0) number = PSXZorvV4::disc_roster_index(booted, state.chosen_disc) + 1;
        state.chosen_disc = normalize_disc_path_for_launch(resolve_selected_disc(booted, number, state.chosen_disc));
    }
    if (disc_belongs_to_other_program(state.chosen_disc)) {
        std::printf("psxzorv: the remembered disc belongs to another program of this set; mounting this program's own "
                    "disc instead\n");
        state.chosen_disc = normalize_disc_path_for_launch(booted[size_t(std::clamp(number, 1, count)) - 1]);
    }
}
