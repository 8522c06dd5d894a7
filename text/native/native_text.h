// Native text for title code and plugins: a catalogue of messages by id loaded from JSON, the
// strict UTF-8 decoder, the encoder into the game's glyph codes and the font-cell composer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace PSXZorvV4 {

struct NativeTextEntry {
    std::string id;
    std::string original;
    std::string translation;
    std::string source_sha256;
};

class NativeTextCatalog {
public:
    // Replaces the contents with the document's messages; on failure the catalogue is empty and
    // `error` holds one line. An empty `language` accepts any.
    bool load(const std::string& document, const std::string& language, std::string& error);
    // The message with the id, or null.
    const NativeTextEntry* find(const std::string& id) const;

private:
    std::map<std::string, NativeTextEntry> entries_;
};

// Strict UTF-8: false with the reason on the first fault, the code points before it kept.
bool native_text_utf8(const std::string& text, std::vector<uint32_t>& code_points, std::string& error);

}  // namespace PSXZorvV4
