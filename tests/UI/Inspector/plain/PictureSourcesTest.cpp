/*
 * Checks which picture files the panel may try for an item, in order of preference, and which
 * items play in it. pictureSources combines the item's kind and file name with the thumbnail names
 * listed in a LibraryReading. The listing is made up in each test, so no real library folder is
 * needed.
 */
#include "UI/Inspector/plain/PictureSources.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

LibraryItem itemOf(std::string kind, std::string file, std::string format = "JPG") {
    LibraryItem item;
    item.id = "a";
    item.kind = std::move(kind);
    item.file = std::move(file);
    item.format = std::move(format);
    return item;
}

// The manifest stays empty because the item is handed to pictureSources directly; only the root
// and the listed names shape the paths.
LibraryReading readingWith(LibraryReading::ThumbNames thumbs) {
    return LibraryReading("/lib", Manifest{}, std::move(thumbs));
}

} // namespace

TEST(PictureSources, ImageGivesListedThumbnailsThenItsFile) {
    const LibraryItem item = itemOf("image", "a.jpg");
    // For an image the grid thumbnail comes first and the item's own file last, so there is still
    // a source when no thumbnail is listed.
    EXPECT_EQ(pictureSources(item, readingWith({"a.jpg.grid.v1.jpg", "a.jpg.thumb.v2.jpg"})),
              (std::vector<std::string>{"/lib/thumbs/a.jpg.grid.v1.jpg", "/lib/thumbs/a.jpg.thumb.v2.jpg",
                                        "/lib/files/a.jpg"}));
    EXPECT_EQ(pictureSources(item, readingWith({})), (std::vector<std::string>{"/lib/files/a.jpg"}));
}

TEST(PictureSources, VideoGivesThumbnailsLargeFirstNeverTheVideo) {
    const LibraryItem item = itemOf("video", "v.mp4", "MP4");
    // The order is the reverse of an image's, and without thumbnails the list is empty.
    EXPECT_EQ(pictureSources(item, readingWith({"v.mp4.grid.v1.jpg", "v.mp4.thumb.v2.jpg"})),
              (std::vector<std::string>{"/lib/thumbs/v.mp4.thumb.v2.jpg", "/lib/thumbs/v.mp4.grid.v1.jpg"}));
    EXPECT_TRUE(pictureSources(item, readingWith({})).empty());
}

TEST(PictureSources, LinkGivesItsListedCoverOnly) {
    LibraryItem link = itemOf("link", "", "");
    // A listed cover counts only once the link names it, and a named cover only if it is listed;
    // either one alone gives nothing.
    EXPECT_TRUE(pictureSources(link, readingWith({"cover.jpg"})).empty());
    link.makeRare().previewImage = "cover.jpg";
    EXPECT_EQ(pictureSources(link, readingWith({"cover.jpg"})), (std::vector<std::string>{"/lib/thumbs/cover.jpg"}));
    EXPECT_TRUE(pictureSources(link, readingWith({})).empty());
}

TEST(PictureSources, OtherKindsHaveNoPicture) {
    for (const char* kind : {"font", "icon"})
        EXPECT_TRUE(pictureSources(itemOf(kind, "x.otf"), readingWith({"x.otf.grid.v1.jpg"})).empty()) << kind;
}

TEST(PlaysInPanel, OnlyAnimatedImagesWhileAllowedAndShown) {
    LibraryItem gif = itemOf("image", "g.gif", "gif");
    // The format is matched whatever its letter case, and "gif" is enough without the animated
    // flag.
    EXPECT_TRUE(playsInPanel(gif, true));
    EXPECT_FALSE(playsInPanel(gif, false));
    LibraryItem still = itemOf("image", "s.png", "PNG");
    EXPECT_FALSE(playsInPanel(still, true));
    // The flag makes other formats play as well.
    still.animated = true;
    EXPECT_TRUE(playsInPanel(still, true));
    LibraryItem video = itemOf("video", "v.gif", "GIF");
    video.animated = true;
    // The kind is decisive: a video does not play here even with both the GIF format and the flag.
    EXPECT_FALSE(playsInPanel(video, true));
}
