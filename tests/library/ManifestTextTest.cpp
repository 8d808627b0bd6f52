#include "library/ManifestText.h"
#include "library/LibraryWriteError.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(ManifestText, anEmptyManifestHasAllEightMembers) {
    EXPECT_EQ(manifestText(Manifest::empty(), false),
              R"({"version":1,"items":[],"tags":[],"folders":[],"folder_colors":{},"folder_icons":{},)"
              R"("board_groups":[],"board_imports":[]})");
    EXPECT_EQ(manifestText(Manifest::empty(), true), "{\n"
                                                     "  \"version\": 1,\n"
                                                     "  \"items\": [],\n"
                                                     "  \"tags\": [],\n"
                                                     "  \"folders\": [],\n"
                                                     "  \"folder_colors\": {},\n"
                                                     "  \"folder_icons\": {},\n"
                                                     "  \"board_groups\": [],\n"
                                                     "  \"board_imports\": []\n"
                                                     "}");
}

TEST(ManifestText, anUnreadableManifestIsRefusedWhateverItHolds) {
    Manifest manifest;
    manifest.items.push_back(LibraryItem{});
    manifest.tags = {"a"};
    manifest.fileUnreadable = true;
    try {
        manifestText(manifest, true);
        FAIL() << "written";
    } catch (const LibraryWriteError& error) {
        EXPECT_EQ(error.kind(), LibraryWriteError::Kind::unreadable);
        EXPECT_STREQ(error.what(), "Couldn't read this library, so nothing changed");
    }
}

TEST(ManifestText, optionalMembersOfAnItem) {
    Manifest manifest;
    LibraryItem item;
    item.id = "i";
    item.animated = false;
    item.converting = true;
    item.convertError = "";
    item.weights = std::vector<std::string>{};
    item.stroke = 2;
    manifest.items = {item};
    std::string text = manifestText(manifest, false);
    EXPECT_NE(text.find(R"("folder":null,"notes":[],"starred":false,"deleted":false,"width":0,"height":0,)"
                        R"("palette":[],"converting":true,"convertError":"","stroke":2.0,"weights":[]})"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("animated"), std::string::npos);
    EXPECT_EQ(text.find("deletedAt"), std::string::npos);
}
