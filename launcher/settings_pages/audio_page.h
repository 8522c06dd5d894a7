// The AUDIO card: sample rate, volume, output device, high-quality SPU, MSU-1 music, language and
// the audio buffer of the built-in low-latency audio feature.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct ZorvLauncherCModOption;

// Draws the card for one frame.
void draw_audio_controls(LauncherModel* model, const LauncherTheme* theme);
// The width of the volume row's value box for a control width (compact layout), never below 58.
float audio_volume_box_width(float control_width);
// Whether an option of the low-latency feature is the buffer row: "target_ms" over 20 to 180 ms in
// steps of 5.
bool audio_buffer_option(const ZorvLauncherCModOption& option);
