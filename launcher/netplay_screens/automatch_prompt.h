// The "Automatch" prompt: the queues the lobby server offers, one button each to join it.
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

// Drawn by the prompt hub while the automatch prompt is raised and the model has a netplay table.
void draw_automatch_prompt(LauncherModel* model, const LauncherTheme* theme);
