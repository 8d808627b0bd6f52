#pragma once

// The folders this computer's sync apps carry, found where each app keeps its settings: the Nextcloud
// and ownCloud clients' settings files, Dropbox's info file, Syncthing's configuration, and the
// network drives the desktop or the system has mounted. Each folder is named by the app that carries
// it. It only reads, never throws, and opens nothing on a network drive (a drive that stopped
// answering would hold the caller).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SyncClientFolders {

struct Folder {
    std::string name; // "Nextcloud", "Dropbox", "Syncthing · Photos", "Network drive · photos"
    std::filesystem::path path;
    bool operator==(const Folder&) const = default;
};

// What one look reads.
struct Sources {
    std::filesystem::path home;    // "~" in Syncthing's paths; Dropbox's ".dropbox"
    std::filesystem::path config;  // the desktop's settings folder: Nextcloud, ownCloud, older Syncthing
    std::filesystem::path state;   // the state folder: Syncthing 1.27 and later
    std::filesystem::path runtime; // the login's runtime folder, whose "gvfs" holds the desktop's mounts; empty: none
    std::string mountTable;        // the system's mount table as text (/proc/self/mounts); empty: none

    // This user's: the XDG folders of the real home, the runtime folder and this process's mounts.
    static Sources ofThisUser();
    // A stand-in home's (the checks'): its own ".config" and ".local/state"; no mounts, which belong to
    // the computer, not to a home.
    static Sources ofHome(const std::filesystem::path& home);
};

// Every folder found that is there: Nextcloud's, ownCloud's, Dropbox's, Syncthing's, then the network
// drives; a folder found twice is listed once, under its first name.
std::vector<Folder> find(const Sources& sources);

// One folder an app's settings name, with the label that tells it from the app's others ("" when the
// app names none: its folder's own name stands in when the app has several).
struct Kept {
    std::string label;
    std::filesystem::path path;
    bool operator==(const Kept&) const = default;
};
// The "<account>\Folders\<n>\localPath" values of the [Accounts] group of nextcloud.cfg (or owncloud.cfg),
// a settings file as Qt writes it.
std::vector<Kept> nextcloudFolders(std::string_view settings);
// The "path" of the "personal" and "business" accounts of Dropbox's info.json; the second is labelled
// "Business".
std::vector<Kept> dropboxFolders(std::string_view info);
// The folders of a Syncthing config.xml that carry changes both ways, labelled by their label (else
// their id); "~" at the start of a path is `home`.
std::vector<Kept> syncthingFolders(std::string_view configuration, const std::filesystem::path& home);
// The mount points of network file systems in a mount table: NFS, SMB, and FUSE file systems other than
// the desktop's own (its network mounts, document portal and the like), outside the system's folders.
std::vector<Kept> networkMounts(std::string_view mountTable);
// The desktop's network mounts in the runtime folder's "gvfs" (shares, SFTP, FTP, WebDAV, NFS; not the
// phones and cameras it mounts there too), labelled by their share or host.
std::vector<Kept> desktopMounts(const std::filesystem::path& runtime);

} // namespace roza::SyncClientFolders
