/*
 * Checks how a library path is turned into a cloud service, an optional account and the reason for
 * the verdict, and how that verdict is worded for the user. fromPath judges the path text against
 * a given home folder, while classifyByPath first standardizes the path and also consults a cache
 * of remembered answers. That cache is shared state behind a lock, so the test that fills it
 * empties it again before it ends.
 */
#include "platform/CloudPlace.h"

#include "base/Environment.h"

#include <gtest/gtest.h>

using namespace roza;
using Service = CloudPlace::Service;
using Why = CloudPlace::Why;

// A provider's name has to end where a whole name ends: "Dropbox (Team)" counts and "DropboxOld"
// does not. Inside CloudStorage an unfamiliar name still gives Service::other, since the folder
// itself marks a synced place, but "Mobile Documents" with nothing below it gives no place. The
// dated GoogleDrive row shows the account taken from after the dash up to the space, without the
// bracketed date.
TEST(CloudPlace, pathRules) {
    const std::string home = "/home/ann";
    struct Case {
        std::string path;
        std::optional<CloudPlace> place;
    } cases[] = {
        {home + "/Library/Mobile Documents/com~apple~CloudDocs/Lib", CloudPlace{Service::icloud, {}, Why::path}},
        {home + "/Library/Mobile Documents/com~apple~Pages/Documents/Lib", CloudPlace{Service::icloud, {}, Why::path}},
        {home + "/Library/Mobile Documents", std::nullopt},
        {home + "/Library/CloudStorage/Box-Box/Team/Lib", CloudPlace{Service::box, {}, Why::path}},
        {home + "/Library/CloudStorage/Dropbox/Lib", CloudPlace{Service::dropbox, {}, Why::path}},
        {home + "/Library/CloudStorage/OneDrive-Personal/Lib", CloudPlace{Service::onedrive, {}, Why::path}},
        {home + "/Library/CloudStorage/pCloud/Lib", CloudPlace{Service::other, {}, Why::path}},
        {home + "/Library/CloudStorage/GoogleDrive-ann@example.com (2024-01-02)/My Drive/Lib",
         CloudPlace{Service::google, "ann@example.com", Why::path}},
        {home + "/Library/CloudStorage/GoogleDriveBackup/Lib", CloudPlace{Service::other, {}, Why::path}},
        {home + "/Library/CloudStorage/---/Lib", CloudPlace{Service::other, {}, Why::path}},
        {"/Volumes/GoogleDrive/My Drive/Team/Lib", CloudPlace{Service::google, {}, Why::volume}},
        {"/Volumes/GoogleDrive-ann/My Drive", CloudPlace{Service::google, {}, Why::volume}},
        {"/Volumes/GoogleDrive Backup/Lib", std::nullopt},
        {home + "/Pictures/Roza Library", std::nullopt},
        {"/", std::nullopt},
        {"/srv", std::nullopt},
        {"/home/bob/Library/Mobile Documents/x/Lib", std::nullopt},
        // The Linux clients' own folders in the home folder, by whole names.
        {home + "/Dropbox/Lib", CloudPlace{Service::dropbox, {}, Why::path}},
        {home + "/Dropbox (Team)/Lib", CloudPlace{Service::dropbox, {}, Why::path}},
        {home + "/DropboxOld/Lib", std::nullopt},
        {home + "/OneDrive/Lib", CloudPlace{Service::onedrive, {}, Why::path}},
        {home + "/OneDrive - Work/Lib", CloudPlace{Service::onedrive, {}, Why::path}},
        {home + "/OneDriveX/Lib", std::nullopt},
        {home + "/Nextcloud/Lib", CloudPlace{Service::other, {}, Why::path}},
        {"/home/bob/Dropbox/Lib", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CloudPlace::fromPath(c.path, home), c.place) << c.path;
}

TEST(CloudPlace, gnomesGoogleDriveMountIsGoogleDrive) {
    // The mount is looked for below the runtime folder, so the variable must be stood in before
    // fromPath is called.
    Environment::StandIn runtime{"XDG_RUNTIME_DIR", "/run/user/1000"};
    EXPECT_EQ(CloudPlace::fromPath("/run/user/1000/gvfs/google-drive:host=example.com,user=ann/Lib", "/home/ann"),
              (CloudPlace{Service::google, {}, Why::volume}));
    // Another kind of mount in the same gvfs folder is no cloud place.
    EXPECT_EQ(CloudPlace::fromPath("/run/user/1000/gvfs/smb-share:server=x/Lib", "/home/ann"), std::nullopt);
}

TEST(CloudPlace, byPathStandardizesAndPrefersRememberedAnswers) {
    const std::filesystem::path home = "/home/ann";
    EXPECT_EQ(CloudPlace::classifyByPath("/home/ann/Library/Mobile Documents/x/../y/Lib/", home),
              (CloudPlace{Service::icloud, {}, Why::path}));
    const std::string mirrored = "/home/ann/Drive/Lib";
    // The path alone says nothing here, so the answer further down can come from the cache only.
    EXPECT_EQ(CloudPlace::classifyByPath(mirrored, home), std::nullopt);
    {
        // The guard ends with this block, so the lock is free again when classifyByPath runs.
        std::lock_guard guard(CloudPlace::cache().lock);
        CloudPlace::cache().answers[CloudPlace::key("/home/ann", mirrored)] =
            CloudPlace{Service::google, {}, Why::mirror};
    }
    // The trailing slash shows that the path is standardized before the lookup: the answer was
    // stored under the path without it.
    EXPECT_EQ(CloudPlace::classifyByPath(mirrored + "/", home), (CloudPlace{Service::google, {}, Why::mirror}));
    std::lock_guard guard(CloudPlace::cache().lock);
    CloudPlace::cache().answers.clear();
}

TEST(CloudPlace, downloadingTextNeverNamesTheAccount) {
    EXPECT_EQ(CloudPlace::downloadingText(std::nullopt, 3, 12, "en_GB"), "Downloading from the cloud\u2026 3 of 12");
    EXPECT_EQ(CloudPlace::downloadingText(CloudPlace{Service::google, "ann@example.com", Why::path}, 3, 12, "en_GB"),
              "Downloading from Google Drive\u2026 3 of 12");
    // The locale groups the digits, so 1204 becomes "1,204".
    EXPECT_EQ(CloudPlace::downloadingText(CloudPlace{Service::icloud, {}, Why::path}, 1204, 10404, "en_US"),
              "Downloading from the sync folder\u2026 1,204 of 10,404");
}
