// Mod search, author links and folder URLs: the Mods page's text filter, the author line whose link
// names open their pages, and folder paths turned into file URLs for the system opener.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct LauncherTheme;
struct ZorvLauncherCModAuthorLink;
struct ZorvLauncherCModPackage;

// True when the package is listed for the query: the query, lower-cased byte by byte, occurs whole
// in "name id author description" lower-cased the same way. An absent or empty query matches all.
bool mod_text_matches(const char* query, const ZorvLauncherCModPackage* package);
// The same rule over any haystack (the feature list builds its own).
bool mod_text_contains(const char* query, const std::string& haystack);

// One piece of an author line: plain text, or a link name with its URL.
struct ModAuthorPiece {
    std::string text;
    std::string url;  // empty for plain text
};
// Splits the author text at every occurrence of a link's name (links with an empty name or URL are
// never used; the earliest occurrence wins, then the earlier link).
std::vector<ModAuthorPiece> mod_author_pieces(const char* author, const ZorvLauncherCModAuthorLink* links, int count);
// Draws "by: " and the author line; link names open their pages when clicked.
void draw_linkified_mod_author(const char* author, const ZorvLauncherCModAuthorLink* links, int count,
                               const LauncherTheme* theme);

// True for the URLs a mod manifest may have opened: http or https with a host, and no spaces or
// control bytes. Anything else (file:, javascript:, a program path) is never handed to the opener.
bool mod_url_openable(const char* url);
// Draws `label` as a link to a mod manifest's URL; only an openable URL is clickable.
void draw_mod_url_link(const char* label, const char* url);

// The file URL of a folder: "No folder selected.", "The selected folder does not exist." or the
// system's message as `error` and false when there is none.
bool launcher_directory_url(const char* path, std::string& url, std::string& error);
// The file URL text of an absolute path, normalised lexically; no file access.
std::string launcher_directory_path_url(const std::filesystem::path& path);

// Appends byte `c` to a file URL: as it is when unreserved or "/", else percent-encoded.
void launcher_url_append_byte(std::string& url, unsigned char c);
