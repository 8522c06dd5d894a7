// Mod search, author links, manifest URLs and folder URLs.
#include "launcher/mods_page/mod_links.h"

#include <SDL.h>
#include <imgui.h>

#include <cctype>
#include <cstring>
#include <system_error>

#include "launcher/window/launcher_theme.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool starts_with_nocase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    }
    return true;
}

}  // namespace

bool mod_text_contains(const char* query, const std::string& haystack) {
    if (query == nullptr || query[0] == '\0') return true;
    return lowered(haystack).find(lowered(query)) != std::string::npos;
}

bool mod_text_matches(const char* query, const ZorvLauncherCModPackage* p) {
    if (query == nullptr || query[0] == '\0') return true;
    if (p == nullptr) return false;
    return mod_text_contains(query, std::string(p->name) + " " + p->id + " " + p->author + " " + p->description);
}

std::vector<ModAuthorPiece> mod_author_pieces(const char* author, const ZorvLauncherCModAuthorLink* links, int count) {
    std::vector<ModAuthorPiece> pieces;
    if (author == nullptr) return pieces;
    const std::string text = author;
    size_t p = 0;
    while (p < text.size()) {
        size_t best = std::string::npos;
        int which = -1;
        for (int i = 0; links != nullptr && i < count && i < 8; ++i) {
            if (links[i].name[0] == '\0' || links[i].url[0] == '\0') continue;
            const size_t at = text.find(links[i].name, p);
            if (at < best) {
                best = at;
                which = i;
            }
        }
        if (which < 0) {
            pieces.push_back({text.substr(p), ""});
            break;
        }
        if (best > p) pieces.push_back({text.substr(p, best - p), ""});
        pieces.push_back({links[which].name, links[which].url});
        p = best + std::strlen(links[which].name);
    }
    return pieces;
}

bool mod_url_openable(const char* url) {
    if (url == nullptr) return false;
    size_t skip = 0;
    if (starts_with_nocase(url, "https://")) {
        skip = 8;
    } else if (starts_with_nocase(url, "http://")) {
        skip = 7;
    } else {
        return false;
    }
    if (url[skip] == '\0' || url[skip] == '/') return false;  // no host
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(url); *c != '\0'; ++c) {
        if (*c <= 0x20 || *c == 0x7F) return false;
    }
    return true;
}

void draw_mod_url_link(const char* label, const char* url) {
    if (!mod_url_openable(url)) {
        ImGui::TextUnformatted(label);  // not a web page: shown, never opened
        if (ImGui::IsItemHovered() && url != nullptr && url[0] != '\0') ImGui::SetTooltip("%s", url);
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        const ImVec2 lo = ImGui::GetItemRectMin();
        const ImVec2 hi = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(lo.x, hi.y), hi, ImGui::GetColorU32(ImGuiCol_ButtonActive));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", url);
    }
    if (ImGui::IsItemClicked()) SDL_OpenURL(url);
}

void draw_linkified_mod_author(const char* author, const ZorvLauncherCModAuthorLink* links, int count,
                               const LauncherTheme* th) {
    if (author == nullptr || author[0] == '\0') return;
    const ImVec4 muted(th->text_muted.r, th->text_muted.g, th->text_muted.b, th->text_muted.a);
    ImGui::TextColored(muted, "by: ");
    for (const ModAuthorPiece& piece : mod_author_pieces(author, links, count)) {
        ImGui::SameLine(0.0f, 0.0f);
        if (piece.url.empty()) {
            ImGui::TextColored(muted, "%s", piece.text.c_str());
        } else {
            draw_mod_url_link(piece.text.c_str(), piece.url.c_str());
        }
    }
}

std::string launcher_directory_path_url(const std::filesystem::path& path) {
    // On this platform a path's native text is its UTF-8 bytes.
    std::string text = path.lexically_normal().string();
    const std::string raw = path.string();
    // A network path keeps both of its leading slashes, which normalisation folds into one.
    if (raw.rfind("//", 0) == 0 && raw.rfind("///", 0) != 0 && text.rfind("//", 0) != 0) text.insert(0, "/");
    std::string url = text.rfind("//", 0) == 0 ? "file:" : text.rfind('/', 0) == 0 ? "file://" : "file:///";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i == 1 && c == ':' && text.size() > 2 && text[2] == '/')
            url += ':';  // a drive letter's colon stays
        else
            launcher_url_append_byte(url, c);
    }
    return url;
}

void launcher_url_append_byte(std::string& url, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
        url += static_cast<char>(c);
    } else {
        url += '%';
        url += kHex[c >> 4];
        url += kHex[c & 15];
    }
}

bool launcher_directory_url(const char* path, std::string& url, std::string& error) {
    url.clear();
    error.clear();
    if (path == nullptr || path[0] == '\0') {
        error = "No folder selected.";
        return false;
    }
    try {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        const std::filesystem::file_status status = std::filesystem::status(absolute, ec);
        if (std::filesystem::is_directory(status)) {
            url = launcher_directory_path_url(absolute);
            return true;
        }
        // A missing path is no system failure: it reads as a folder that does not exist.
        const bool missing = !ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
        error = missing ? "The selected folder does not exist." : ec.message();
        return false;
    } catch (const std::exception& e) {
        url.clear();
        error = std::string("Invalid folder path: ") + e.what();
        return false;
    }
}
