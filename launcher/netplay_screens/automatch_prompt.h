// The "Automatch" prompt: the queues the lobby server offers, one button each to join it; and the
// "Match found" prompt that answers the matchmaker's offer.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// An automatch queue as the table's queue getter fills it (texts NUL-terminated, zeroed by the caller).
struct ZorvLauncherCNetplayAutomatchChoice {
    char id[64];            // the text the queue is joined with
    char name[64];          // shown on its button; the id when empty
    char description[256];
    char release[32];       // the game release the queue plays, empty when any
};
static_assert(sizeof(ZorvLauncherCNetplayAutomatchChoice) == 416);
static_assert(offsetof(ZorvLauncherCNetplayAutomatchChoice, name) == 64);
static_assert(offsetof(ZorvLauncherCNetplayAutomatchChoice, description) == 128);
static_assert(offsetof(ZorvLauncherCNetplayAutomatchChoice, release) == 384);

// The opponent of a match offer as the table's opponent getter fills it (texts NUL-terminated).
struct ZorvLauncherCNetplayOpponent {
    char name[64];       // "Opponent" when empty
    char handle[64];
    char country[4];     // two-letter code, empty when unknown
    char queue[64];      // the queue the match comes from
    int32_t latency_ms;  // estimated; negative when unknown
    int32_t seconds_left;  // before the offer lapses and counts as declined
    int32_t accepted;      // the opponent has accepted
};
static_assert(sizeof(ZorvLauncherCNetplayOpponent) == 208);
static_assert(offsetof(ZorvLauncherCNetplayOpponent, country) == 128);
static_assert(offsetof(ZorvLauncherCNetplayOpponent, queue) == 132);
static_assert(offsetof(ZorvLauncherCNetplayOpponent, latency_ms) == 196);

// Drawn by the prompt hub while the automatch prompt is raised and the model has a netplay table.
void draw_automatch_prompt(LauncherModel* model, const LauncherTheme* theme);
// Shown while the table's automatch state is an offer (2 or 3), closed as soon as it leaves them:
// the opponent, and Accept / Decline while the answer is ours.
void draw_match_found_prompt(LauncherModel* model, const LauncherTheme* theme);
