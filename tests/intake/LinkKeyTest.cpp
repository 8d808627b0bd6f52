/*
 * Checks the key by which two spellings of a page's address count as one link, and the search for
 * a saved link by that key.
 */
#include "intake/LinkKey.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(LinkKeyTest, OneKeyPerPage) {
    // Scheme and host lose their capitals, while path and query keep theirs. Fragments and closing
    // slashes go, so "/Page/#top" ends as "/Page".
    const std::pair<const char*, const char*> cases[] = {
        {"  HTTPS://Example.COM/Page/#top ", "https://example.com/Page"},
        {"https://example.com/page/", "https://example.com/page"},
        {"https://EXAMPLE.com?Q=A#x", "https://example.com?Q=A"},
        {"https://example.com///", "https://example.com"},
        {"Example.COM/Path", "example.com/Path"},
        {"https://B\u00dcCHER.de/\u00dcber", "https://b\u00fccher.de/\u00dcber"},
        {"https://\u0130stanbul.example/", "https://i\u0307stanbul.example"},
        {"#only", ""},
        {"", ""}};
    for (const auto& [address, key] : cases) {
        EXPECT_EQ(normalisedLinkKey(address), key) << address;
        EXPECT_EQ(normalisedLinkKey(normalisedLinkKey(address)), key) << "idempotent: " << address;
    }
}

TEST(LinkKeyTest, FindSavedLinkSkipsTheTrash) {
    Manifest manifest;
    LibraryItem trashed, live, plain;
    trashed.id = "a";
    trashed.url = "https://example.com/page";
    trashed.deleted = true;
    plain.id = "b";
    live.id = "c";
    live.url = "https://Example.com/page/";
    manifest.items = {trashed, plain, live};
    // The result is a position in the list. The trashed link at 0 has the same key but is passed
    // over, which leaves 2.
    EXPECT_EQ(findSavedLink("https://EXAMPLE.COM/page#top", manifest), std::optional<std::size_t>(2));
    EXPECT_FALSE(findSavedLink("https://example.com/other", manifest));
    EXPECT_FALSE(findSavedLink("", manifest));
}

} // namespace
} // namespace roza
