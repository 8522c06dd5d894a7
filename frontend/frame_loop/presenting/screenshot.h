// PNG capture requests of the software present: made from any thread, confined to the
// program's screenshots folder, taken by the next present.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

// The folder captures are written into (created when missing); no captures without one.
void frame_set_screenshot_folder(const char* folder);
// Request a capture of the next software present: 1 accepted, 0 refused (empty path, headless,
// Vulkan, no screenshots folder, or a path outside it). A relative path is taken inside the folder.
int present_shot_request(const char* path);
// The player's screenshot key: the same, for the picture without the on-screen messages.
int present_picture_shot_request(const char* path);
// 1 while the pending capture is such a picture.
int present_shot_picture_pending(void);
// 1 while a capture of either kind waits for the next present.
int present_shot_pending(void);
// The same, also refusing paths of 512 characters or more instead of cutting them.
int psx_video_telemetry_capture(const char* path);
// The swap path takes the pending path into `path` (size bytes): 1 taken. A path that does not fit
// is refused rather than cut (the shot finishes as failed).
int present_shot_take(char* path, int size);
// A shot finished: its result (1 written), then the sequence number advances.
void present_shot_done(int ok);
// The number of shots finished and the last one's result.
uint32_t present_shot_seq(void);
int present_shot_ok(void);

}  // extern "C"

// Takes the pending capture path, if any (making its folder when missing).
bool screenshot_take_pending(std::string* path);
// Why the last shot that failed was not written: the system's reason when its folder could not be
// made ("Read-only file system"), else that the picture could not be written.
std::string screenshot_last_failure();
// The whole path of the last shot a present took, written or not.
std::string screenshot_last_taken();
// Writes top-down RGB rows as a PNG at `path` when it lies inside the screenshots folder (a relative
// path is taken inside it); 1 written.
int screenshot_write_rgb(const char* path, const uint8_t* rgb, int width, int height);
