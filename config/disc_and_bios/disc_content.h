// Disc content identity: the TOC fingerprint and the content digest of a disc image.
#pragma once

#include <string>
#include <vector>

namespace PS1 {
class ISOReader;
}

namespace PSXZorvV4 {

// SHA-256, 64 lower-case hex digits, of the "psxzorv-toc-v1" text of the reader's tracks and lead-out.
std::string disc_toc_fingerprint(PS1::ISOReader& reader);
// SHA-256 of the image: the decoded raw sectors of a CHD, else the file holding the data track.
// Clears `digest` first; false with the reason in *error (when given). An empty path is a failure.
bool disc_content_sha256(const std::string& path, std::string& digest, std::string* error);
// True when the image satisfies every non-empty list; otherwise false with one line for the player.
bool required_disc_content_matches(const std::string& path, const std::vector<std::string>& digests, std::string* error,
                                   const std::vector<std::string>& fingerprints);
// The title's lists that disc verification compares against; both empty until a game.toml sets them.
void set_required_disc_lists(std::vector<std::string> sha256, std::vector<std::string> fingerprints);
const std::vector<std::string>& required_disc_sha256();
const std::vector<std::string>& required_disc_fps();
bool required_original_disc_matches(const std::string& path, std::string* error);

}  // namespace PSXZorvV4
