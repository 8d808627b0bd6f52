/*
 * Checks how folders kept by sync apps and network mounts are found. The first tests hand settings
 * text straight to one parser each and compare the label and path pairs it returns. The
 * SyncClientHome tests write the same kinds of settings into a temporary home, collect them with
 * Sources::ofHome and pass them to find, which merges the apps' folders, drops missing or repeated
 * ones and builds the names shown to the user.
 */
#include "platform/SyncClientFolders.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "platform/Places.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;
using namespace SyncClientFolders;

TEST(SyncClientFoldersTest, NextcloudFoldersOfEveryAccountAsQtWritesThem) {
    // Three lines count here. Those under [General], with the non-numeric account x, with a
    // relative path or with keys other than localPath are left out. Both Folders and
    // FoldersWithPlaceholders groups are accepted.
    const std::string settings = "[General]\n"
                                 "0\\Folders\\1\\localPath=/home/ana/General\n"
                                 "[Accounts]\n"
                                 "0\\Folders\\1\\localPath=/home/ana/Nextcloud/\n"
                                 "0\\Folders\\1\\journalPath=.sync_1.db\n"
                                 "0\\Folders\\2\\localPath=\"/home/ana/Work, 2024\"\n"
                                 "1\\FoldersWithPlaceholders\\3\\localPath = /home/ana/Caf\\xe9 \\\\ notes\r\n"
                                 "0\\url=https://cloud.example.com\n"
                                 "x\\Folders\\1\\localPath=/home/ana/not-an-account\n"
                                 "0\\Folders\\4\\localPath=relative/path\n"
                                 "version=2\n";
    // The values come back cleaned: the closing slash goes, quotes around a value with a comma go,
    // and so do the spaces around the equals sign and the carriage return. In the third path the
    // escape \xe9 becomes é and the doubled backslash becomes one.
    EXPECT_EQ(nextcloudFolders(settings),
              (std::vector<Kept>{
                  {"", "/home/ana/Nextcloud"}, {"", "/home/ana/Work, 2024"}, {"", "/home/ana/Caf\u00E9 \\ notes"}}));
    EXPECT_TRUE(nextcloudFolders("").empty());
}

TEST(SyncClientFoldersTest, DropboxPersonalThenBusiness) {
    // Business stands first in the text yet second in the result, so the order is fixed by the
    // parser and not by the file. Only the business folder carries a label.
    const std::string info = "{\"business\": {\"path\": \"/home/ana/Dropbox (Studio)\"},\n"
                             " \"personal\": {\"path\": \"/home/ana/Dropbox\", \"host\": 1}}";
    EXPECT_EQ(dropboxFolders(info),
              (std::vector<Kept>{{"", "/home/ana/Dropbox"}, {"Business", "/home/ana/Dropbox (Studio)"}}));
    EXPECT_TRUE(dropboxFolders("not json").empty());
    // Valid JSON whose path is a number must give an empty list, just as broken JSON does.
    EXPECT_TRUE(dropboxFolders(R"({"personal": {"path": 3}})").empty());
}

TEST(SyncClientFoldersTest, SyncthingFoldersThatCarryChangesBothWays) {
    // Each entry tries one rule: the commented folder and the one in defaults are skipped, as are
    // the one-way types sendonly and receiveonly. A folder with no type counts as two-way, an
    // empty label falls back to the id, and single quotes and self-closing tags are read too.
    const std::string configuration = R"(<?xml version="1.0"?>
<configuration version="37">
    <!-- <folder id="commented" path="/home/ana/Commented"></folder> -->
    <folder id="abcd-1234" label="Photos &amp; refs" path="~/Photos" type="sendreceive">
        <device id="X"></device>
    </folder>
    <folder id="no-label" label="" path='/srv/sync/plain/'/>
    <folder id="out" label="Outgoing" path="/home/ana/Out" type="sendonly"></folder>
    <folder id="in" label="Incoming" path="/home/ana/In" type="receiveonly"></folder>
    <defaults>
        <folder id="" label="" path="~" type="sendreceive"></folder>
    </defaults>
</configuration>
)";
    // The second argument is the home that replaces the tilde, so ~/Photos becomes
    // /home/ana/Photos.
    EXPECT_EQ(syncthingFolders(configuration, "/home/ana"),
              (std::vector<Kept>{{"Photos & refs", "/home/ana/Photos"}, {"no-label", "/srv/sync/plain"}}));
}

TEST(SyncClientFoldersTest, NetworkMountsOutsideTheSystemsOwnFolders) {
    // Mount tables write a space inside a field as \040, so it is decoded only after the line is
    // split into fields. The label is the last part of the mount point: /mnt/nas\040photos gives
    // "nas photos", not the "photos" of its source.
    const std::string table = "/dev/sda1 / ext4 rw 0 0\n"
                              "nas:/photos /mnt/nas\\040photos nfs4 rw 0 0\n"
                              "//nas/share /media/ana/share cifs rw 0 0\n"
                              "ana@box: /home/ana/box fuse.sshfs rw 0 0\n"
                              "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0\n"
                              "portal /run/user/1000/doc fuse.portal rw 0 0\n"
                              "lxcfs /var/lib/lxcfs fuse.lxcfs rw 0 0\n"
                              "tmpfs /tmp tmpfs rw 0 0\n";
    EXPECT_EQ(networkMounts(table),
              (std::vector<Kept>{
                  {"nas photos", "/mnt/nas photos"}, {"share", "/media/ana/share"}, {"box", "/home/ana/box"}}));
}

// A home of its own whose sync apps' settings name folders in it, some of them missing.
class SyncClientHome : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(home); }
    // The error_code form does not throw on a file system error, so a failed clean-up cannot fail
    // the test.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    fs::path folder(const std::string& name) {
        fs::create_directories(home / name);
        return home / name;
    }
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((home / relative).parent_path());
        writeReplacing(home / relative, text);
    }

    // A fresh uuid for each fixture object gives every test an empty home of its own.
    fs::path home = Places::temporary() / ("roza-sync-clients-" + uuidString());
};

TEST_F(SyncClientHome, EveryAppsFoldersNamedByTheApp) {
    const fs::path nextcloud = folder("Nextcloud");
    const fs::path dropbox = folder("Dropbox");
    const fs::path photos = folder("Photos");
    const fs::path sync = folder("Sync");
    // The folder Gone is named in the settings but never created, so it must not appear in the
    // result. It also leaves Nextcloud with a single folder, which is then shown by the app's name
    // alone.
    write(".config/Nextcloud/nextcloud.cfg", "[Accounts]\n0\\Folders\\1\\localPath=" + nextcloud.string() +
                                                 "/\n0\\Folders\\2\\localPath=" + (home / "Gone").string() + "\n");
    write(".dropbox/info.json", R"({"personal": {"path": ")" + dropbox.string() + R"("}})");
    // The state folder's configuration is Syncthing's own; the settings folder's is an older copy.
    write(".local/state/syncthing/config.xml", "<configuration><folder id=\"p\" label=\"Photos\" path=\"~/Photos\"/>"
                                               "<folder id=\"default\" label=\"Default Folder\" path=\"~/Sync\"/>"
                                               "<folder id=\"again\" label=\"Again\" path=\"" +
                                                   nextcloud.string() + "\"/></configuration>");
    write(".config/syncthing/config.xml", "<configuration><folder id=\"old\" path=\"~/Sync\"/></configuration>");
    // The Syncthing entry "Again" points at the Nextcloud folder and is dropped as a repeat. Two
    // Syncthing folders remain, so each gets its label after the app's name.
    EXPECT_EQ(find(Sources::ofHome(home)), (std::vector<Folder>{{"Nextcloud", nextcloud},
                                                                {"Dropbox", dropbox},
                                                                {"Syncthing \u00B7 Photos", photos},
                                                                {"Syncthing \u00B7 Default Folder", sync}}));
}

TEST_F(SyncClientHome, SeveralFoldersOfOneAppAreToldApartAndAStandInHomeHasNoMounts) {
    const fs::path one = folder("Nextcloud");
    const fs::path two = folder("Work");
    write(".config/Nextcloud/nextcloud.cfg",
          "[Accounts]\n0\\Folders\\1\\localPath=" + one.string() + "\n1\\Folders\\1\\localPath=" + two.string() + "\n");
    // This folder is already listed for Nextcloud, so it must add no third entry.
    write(".config/syncthing/config.xml", "<configuration><folder id=\"old\" path=\"~/Work\"/></configuration>");
    fs::create_directories(home / "run" / "gvfs" / "smb-share:server=nas,share=photos");
    fs::create_directories(home / "run" / "gvfs" / "mtp:host=Phone_1234");
    Sources sources = Sources::ofHome(home);
    // For a home that is not the user's own, the machine's mounts are left out; the test fills
    // both fields by hand further down.
    EXPECT_TRUE(sources.mountTable.empty());
    EXPECT_TRUE(sources.runtime.empty());
    EXPECT_EQ(find(sources),
              (std::vector<Folder>{{"Nextcloud \u00B7 Nextcloud", one}, {"Nextcloud \u00B7 Work", two}}));

    sources.runtime = home / "run";
    sources.mountTable = "nas:/x /mnt/x nfs rw 0 0\n";
    const std::vector<Folder> found = find(sources);
    // An ASSERT, because the lines below index the vector and must not run when it is shorter. The
    // phone's mtp folder is not among the four: only the smb share counts as a network drive,
    // named by its share= part.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[2], (Folder{"Network drive \u00B7 photos", home / "run/gvfs/smb-share:server=nas,share=photos"}));
    // The test creates no /mnt/x, so this entry has to come from the table line alone.
    EXPECT_EQ(found[3], (Folder{"Network drive \u00B7 x", "/mnt/x"}));
}

} // namespace
} // namespace roza
