// Mod search, author links, the URLs a manifest may have opened, and folder URLs: tables of the
// matching rule, the author line's pieces, the URL check and the file URL text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "launcher/mods_page/mod_links.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace mod_links_test {

namespace {

ZorvLauncherCModPackage package(const char* name, const char* id, const char* author, const char* description) {
    ZorvLauncherCModPackage p{};
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.id, sizeof p.id, "%s", id);
    std::snprintf(p.author, sizeof p.author, "%s", author);
    std::snprintf(p.description, sizeof p.description, "%s", description);
    return p;
}

TEST(ModSearch, MatchingRule) {
    const ZorvLauncherCModPackage p = package("widescreen hack", "psx.ws", "Alice", "Wider \xC3\x89" "cran view");
    struct Case {
        const char* query;
        bool match;
    } cases[] = {
        {nullptr, true},
        {"", true},
        {"WIDESCREEN", true},
        {" ", true},              // the joining spaces belong to the haystack
        {"hack psx", true},       // from the end of one field into the next
        {"screen  hack", false},  // two spaces are not one
        {"hack widescreen", false},
        {"\xC3\x89" "cran", true},
        {"\xC3\xA9" "cran", false},  // no folding beyond ASCII
        {"bob", false},
    };
    for (const Case& c : cases) EXPECT_EQ(mod_text_matches(c.query, &p), c.match) << (c.query ? c.query : "(null)");
}

TEST(ModAuthorLinks, PiecesFollowTheEarliestLinkName) {
    ZorvLauncherCModAuthorLink links[3] = {};
    std::snprintf(links[0].name, sizeof links[0].name, "Bob");
    std::snprintf(links[0].url, sizeof links[0].url, "https://b.example");
    std::snprintf(links[1].name, sizeof links[1].name, "Alice");
    std::snprintf(links[1].url, sizeof links[1].url, "https://a.example");
    std::snprintf(links[2].name, sizeof links[2].name, "and");  // no URL: never a link
    const auto pieces = mod_author_pieces("Alice and Bob, Bob", links, 3);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Alice", "https://a.example"}, {" and ", ""}, {"Bob", "https://b.example"}, {", ", ""},
        {"Bob", "https://b.example"}};
    ASSERT_EQ(pieces.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(pieces[i].text, want[i].first) << i;
        EXPECT_EQ(pieces[i].url, want[i].second) << i;
    }
    EXPECT_EQ(mod_author_pieces("Carol", links, 0).size(), 1u);
    EXPECT_EQ(mod_author_pieces("Carol", links, -1)[0].text, "Carol");
}

TEST(ModUrls, OnlyWebPagesAreOpened) {
    struct Case {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://example.org/mods", true},
        {"HTTP://example.org", true},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"ftp://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(mod_url_openable(c.url), c.openable) << (c.url ? c.url : "(null)");
}

TEST(FolderUrls, FileUrlText) {
    struct Case {
        const char* path;
        const char* url;
    } cases[] = {
        {"/Users/me/My Mods", "file:///Users/me/My%20Mods"},
        {"//server/share", "file://server/share"},
        {"C:/Games", "file:///C:/Games"},
        {"C:", "file:///C%3A"},
        {"/a/./b/../c", "file:///a/c"},
        {"/x/back\\slash", "file:///x/back%5Cslash"},
        {"/caf\xC3\xA9", "file:///caf%C3%A9"},
        {"", "file:///"},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;
}

TEST(FolderUrls, OnlyExistingFoldersHaveAUrl) {
    testsupport::ScratchDir dir("folder-urls");
    ASSERT_TRUE(testsupport::write_text(dir.file("file.txt"), "x"));
    std::string url;
    std::string error;
    EXPECT_TRUE(launcher_directory_url(dir.path().c_str(), url, error));
    EXPECT_EQ(url, launcher_directory_path_url(dir.path()));
    EXPECT_EQ(error, "");
    struct Case {
        const char* path;
        std::string error;
    } cases[] = {
        {nullptr, "No folder selected."},
        {"", "No folder selected."},
        {"", "No folder selected."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(launcher_directory_url(c.path, url, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(url, "");
    }
    for (const std::string& path : {dir.file("file.txt"), dir.file("missing")}) {
        EXPECT_FALSE(launcher_directory_url(path.c_str(), url, error)) << path;
        EXPECT_EQ(error, "The selected folder does not exist.") << path;
    }
}

}  // namespace

}  // namespace mod_links_test
