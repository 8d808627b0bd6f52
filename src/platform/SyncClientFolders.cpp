/*
 * Collects the folders that sync apps and mounted network drives hold on this computer and gives
 * each a display name. A Sources value says where to look; find reads the settings files and hands
 * their text to the parser for that format, which returns Kept entries (a label and a path). The
 * app entries then pass through existing, which drops folders that are not there, and addNamed
 * turns labels into names. Drives skip that check, since asking about a mount can wait on its
 * server. A file that cannot be read counts as empty text, and repeated paths are removed last,
 * once the order of the sources is settled.
 */
#include "platform/SyncClientFolders.h"

#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/Text.h"
#include "platform/Places.h"

#include <dirent.h>

#include <algorithm>
#include <optional>
#include <set>

namespace roza::SyncClientFolders {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDot = " \u00B7 ";

// Splits text into views of its lines, so the text must outlive the result. A "\r" before the line
// end is dropped, and a final "\n" adds no empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        found.push_back(line);
        // With no further "\n" the last line has been taken; going on would compute npos + 1,
        // which is 0, and the loop would not advance.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return found;
}

// A path as it names the folder: no trailing "/" (the root stays "/").
fs::path folderPath(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // Two later steps rely on the trimmed form: lastName takes the part after the last "/", which
    // is empty for "/data/Photos/", and find compares paths as text, where "/data/Photos/" and
    // "/data/Photos" would differ.
    return fs::path(std::move(text));
}

// --- Qt's settings files -------------------------------------------------------------------------------

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 marks the end of a run of digits for the callers, which test the sign before they use the
    // value.
    return -1;
}

// A value as Qt writes one: a quoted one keeps its blanks and commas; backslashes escape a quote, a
// backslash, the control letters and \x followed by hex digits (a UTF-16 unit Qt wrote that way).
std::string settingsValue(std::string_view raw) {
    std::string_view text = raw;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // The size test keeps a lone quote from being taken for both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // A backslash that ends the text has nothing to escape and is kept as it stands.
        if (c != '\\' || at + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[++at];
        switch (next) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            unsigned scalar = 0;
            std::size_t digits = 0;
            // Takes at most four digits, the width of one UTF-16 unit, and leaves what follows as
            // plain text. For \xe9 the value goes 0, 14, then 14 * 16 + 9 = 233, which is é.
            while (at + 1 < text.size() && digits < 4 && hexDigit(text[at + 1]) >= 0) {
                scalar = scalar * 16 + unsigned(hexDigit(text[++at]));
                ++digits;
            }
            // Without a hex digit this is no code, so the "x" stays and the backslash goes, as
            // with other unknown escapes.
            if (digits == 0)
                out += next;
            else
                appendUtf8(out, Scalar(scalar));
            break;
        }
        // Covers the escaped quote and backslash too: the backslash is dropped and the character
        // after it is kept.
        default:
            out += next;
        }
    }
    return out;
}

// "<account>\Folders\<n>\localPath": the key of one synced folder of one account.
bool isFolderKey(std::string_view key) {
    // Consumes a run of decimal digits followed by `after` from the front of `rest`. On a mismatch
    // it returns false and leaves `rest` as it was.
    const auto numberThen = [](std::string_view& rest, std::string_view after) {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits == 0 || !rest.substr(digits).starts_with(after)) return false;
        rest.remove_prefix(digits + after.size());
        return true;
    };
    // For "0\Folders\1\localPath" the steps take "0\", then "Folders\", then "1\localPath", and
    // nothing is left. The final emptiness test turns down keys that merely begin this way, such
    // as "0\Folders\1\localPathOld".
    std::string_view rest = key;
    if (!numberThen(rest, "\\")) return false;
    bool folders = false;
    for (std::string_view group : {"Folders\\", "FoldersWithPlaceholders\\"})
        if (rest.starts_with(group)) {
            rest.remove_prefix(group.size());
            folders = true;
            break;
        }
    return folders && numberThen(rest, "\\localPath") && rest.empty();
}

// --- Syncthing's XML -----------------------------------------------------------------------------------

std::string xmlText(std::string_view raw) {
    std::string out;
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] != '&') {
            out += raw[at];
            continue;
        }
        const std::size_t end = raw.find(';', at);
        // With no ";" ahead no reference can be complete, so the rest is copied unchanged and the
        // scan ends.
        if (end == std::string_view::npos) {
            out += raw.substr(at);
            break;
        }
        const std::string_view name = raw.substr(at + 1, end - at - 1);
        if (name == "amp") {
            out += '&';
        } else if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.starts_with('#')) {
            unsigned scalar = 0;
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            for (char c : name.substr(hex ? 2 : 1)) {
                const int digit = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                if (digit < 0) break;
                scalar = scalar * (hex ? 16 : 10) + unsigned(digit);
                // Stopping past the last Unicode code point also keeps the sum from overflowing:
                // the value before each step is at most 0x10FFFF, and sixteen times that still
                // fits in 32 bits. The test below then drops the number, as it drops zero.
                if (scalar > 0x10FFFF) break;
            }
            if (scalar > 0 && scalar <= 0x10FFFF) appendUtf8(out, Scalar(scalar));
        } else {
            // An entity not known here is kept whole, with its "&" and ";".
            out += raw.substr(at, end - at + 1);
        }
        // Leaves `at` on the ";", which the loop's own step then passes.
        at = end;
    }
    return out;
}

// One start tag's name and attributes ("<folder id=\"a\" path='b'>").
struct Tag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    bool closing = false;     // "</folder>"
    bool selfClosing = false; // "<folder .../>"

    // The first attribute of that name, or "" when there is none. A missing attribute and an empty
    // one look the same to the caller, which uses that for its defaults.
    std::string attribute(std::string_view key) const {
        for (const auto& [name, value] : attributes)
            if (name == key) return value;
        return {};
    }
};

// Takes the text between "<" and ">", without either. The slashes at the front and the end are
// removed first so that they do not become part of the name or of an attribute. Where an attribute
// is malformed, reading stops and the ones found so far are kept.
Tag readTag(std::string_view inside) {
    Tag tag;
    if (inside.starts_with('/')) {
        tag.closing = true;
        inside.remove_prefix(1);
    }
    if (inside.ends_with('/')) {
        tag.selfClosing = true;
        inside.remove_suffix(1);
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t at = 0;
    while (at < inside.size() && !blank(inside[at])) ++at;
    tag.name = std::string(inside.substr(0, at));
    while (at < inside.size()) {
        while (at < inside.size() && blank(inside[at])) ++at;
        const std::size_t nameStart = at;
        while (at < inside.size() && inside[at] != '=' && !blank(inside[at])) ++at;
        const std::string name(inside.substr(nameStart, at - nameStart));
        while (at < inside.size() && blank(inside[at])) ++at;
        if (at >= inside.size() || inside[at] != '=') break;
        ++at;
        while (at < inside.size() && blank(inside[at])) ++at;
        if (at >= inside.size() || (inside[at] != '"' && inside[at] != '\'')) break;
        const char quote = inside[at++];
        // Looks for the same quote that opened the value, so the other kind may stand inside it:
        // path="/data/it's" is read whole.
        const std::size_t end = inside.find(quote, at);
        if (end == std::string_view::npos) break;
        tag.attributes.emplace_back(name, xmlText(inside.substr(at, end - at)));
        at = end + 1;
    }
    return tag;
}

// --- mounts --------------------------------------------------------------------------------------------

// A mount table field: \040 and the like are the octal codes of a blank, a tab, a line end, a backslash.
std::string mountField(std::string_view raw) {
    std::string out;
    for (std::size_t at = 0; at < raw.size(); ++at) {
        // A code needs three characters after the backslash; anything shorter, or with a digit
        // above 7, is copied as it stands.
        if (raw[at] == '\\' && at + 3 < raw.size()) {
            const std::string_view code = raw.substr(at + 1, 3);
            if (std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank; for \134 it is 64 + 24 + 4 =
                // 92, a backslash.
                out += char((code[0] - '0') * 64 + (code[1] - '0') * 8 + (code[2] - '0'));
                at += 3;
                continue;
            }
        }
        out += raw[at];
    }
    return out;
}

// Splits a line at runs of blanks and tabs, giving views into it. Leading, trailing and doubled
// blanks add no empty field, so positions in the result match the columns of the table.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) found.push_back(line.substr(start, at - start));
    }
    return found;
}

// Decides by the type column alone, without touching the mount. Kernel types must be on the list,
// while a "fuse." type counts unless it is on the local list: "fuse.sshfs" passes and
// "fuse.portal" does not. Plain "fuse" and "fuseblk" lack the dot and are turned down.
bool isNetworkType(std::string_view type) {
    static const std::set<std::string_view> kernel = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "afs", "9p", "davfs"};
    if (kernel.contains(type)) return true;
    if (!type.starts_with("fuse.")) return false;
    // The desktop's and the system's own FUSE file systems carry no folder of a sync app.
    static const std::set<std::string_view> local = {
        "gvfsd-fuse", "portal",     "xdg-document-portal", "lxcfs",
        "snapfuse",   "squashfuse", "appimagelauncherfs",  "fuse-overlayfs",
        "bindfs",     "encfs",      "gocryptfs",           "cryfs"};
    // 5 is the length of "fuse.", which leaves the part the list names.
    return !local.contains(type.substr(5));
}

// Matches whole path components: "/run" and "/run/user" are inside, "/running" is not. The last
// test is a bare prefix instead, because the folder's name goes on after "/tmp/.mount_".
bool inSystemFolder(std::string_view point) {
    for (std::string_view top : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"})
        if (point == top || (point.starts_with(top) && point.size() > top.size() && point[top.size()] == '/'))
            return true;
    return point.starts_with("/tmp/.mount_");
}

// Whether a desktop mount is a network drive ("smb-share:server=nas,share=photos"), not a phone, a
// camera or a disc the desktop mounts the same way.
bool isNetworkMount(std::string_view entry) {
    static const std::set<std::string_view> schemes = {"smb-share", "sftp", "ftp",        "ftps",
                                                       "dav",       "davs", "afp-volume", "nfs"};
    const std::size_t colon = entry.find(':');
    return colon != std::string_view::npos && schemes.contains(entry.substr(0, colon));
}

// The share, the host or the server a desktop mount names ("smb-share:server=nas,share=photos").
std::string mountLabel(const std::string& entry) {
    // For "smb-share:server=nas,share=photos" the loop sets host to "nas" and share to "photos",
    // and the share wins. "sftp:host=nas" has no share and gives "nas"; an entry with neither
    // gives its whole name.
    const std::size_t colon = entry.find(':');
    if (colon == std::string::npos) return entry;
    std::string share, host;
    std::string_view rest = std::string_view(entry).substr(colon + 1);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view key = pair.substr(0, equals);
            const std::string value(pair.substr(equals + 1));
            if (key == "share") share = value;
            if ((key == "host" || key == "server") && host.empty()) host = value;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (!share.empty()) return share;
    return host.empty() ? entry : host;
}

// The error_code form reports a missing or unreachable path as false instead of throwing. It does
// ask the file system, so it is not for network mounts.
bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The root has no file name, so its whole path "/" stands in and the label is not empty.
std::string lastName(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.empty() ? path.string() : name;
}

// Names one app's folders: the app alone for its one unlabelled folder, else the app and the label
// (or the folder's own name).
void addNamed(std::vector<Folder>& into, std::string_view app, const std::vector<Kept>& kept, bool alwaysLabel) {
    for (const Kept& folder : kept) {
        // The count is of the folders handed in, after existing has filtered them: of two
        // Nextcloud folders with one gone, the other is simply "Nextcloud". With both there, each
        // gets its folder's name added.
        const bool alone = kept.size() == 1 && folder.label.empty() && !alwaysLabel;
        into.push_back({alone ? std::string(app)
                              : std::string(app) + std::string(kDot) +
                                    (folder.label.empty() ? lastName(folder.path) : folder.label),
                        folder.path});
    }
}

std::vector<Kept> existing(std::vector<Kept> kept) {
    std::erase_if(kept, [](const Kept& folder) { return !isFolder(folder.path); });
    return kept;
}

} // namespace

// Keeps track of the current group while going through the lines, since the same key could stand
// in another group. The label stays empty because these settings give none here, which leaves the
// naming to addNamed.
std::vector<Kept> nextcloudFolders(std::string_view settings) {
    std::vector<Kept> found;
    bool accounts = false;
    for (std::string_view line : lines(settings)) {
        std::string_view text = line;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        if (text.starts_with('[')) {
            accounts = text.starts_with("[Accounts]");
            continue;
        }
        if (!accounts || text.starts_with(';') || text.starts_with('#')) continue;
        // Splits at the first "=", so a path that contains one keeps it.
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = text.substr(0, equals);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        if (!isFolderKey(key)) continue;
        std::string path = settingsValue(text.substr(equals + 1));
        // A relative path has no known starting folder here, so it is passed over, as is an empty
        // value.
        if (path.empty() || path.front() != '/') continue;
        found.push_back({"", folderPath(std::move(path))});
    }
    return found;
}

// Text that does not parse, or whose root is no object, gives an empty list. Each lookup rests on
// the one before, so an account that is absent or has no text path is skipped while the other is
// still read.
std::vector<Kept> dropboxFolders(std::string_view info) {
    std::vector<Kept> found;
    JSONParser parser;
    const std::optional<JSONElement> root = parser.parse(info);
    if (!root || !root->isObject()) return found;
    for (const auto& [account, label] : {std::pair{"personal", ""}, std::pair{"business", "Business"}}) {
        const std::optional<JSONElement> entry = root->member(account);
        const std::optional<JSONElement> path = entry ? entry->member("path") : std::nullopt;
        const std::optional<std::string_view> text = path ? path->string() : std::nullopt;
        if (text && text->starts_with('/')) found.push_back({label, folderPath(std::string(*text))});
    }
    return found;
}

// Scans from "<" to "<" with a stack of open elements instead of building a tree. Text between
// tags is ignored, and text cut off in the middle of a tag ends the scan with the folders found so
// far.
std::vector<Kept> syncthingFolders(std::string_view configuration, const fs::path& home) {
    std::vector<Kept> found;
    std::vector<std::string> open; // the elements the scan stands in
    std::size_t at = 0;
    while ((at = configuration.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = configuration.substr(at);
        // Comments, CDATA and processing instructions have their own endings, so a ">" or a
        // commented-out <folder> inside one is skipped with it and does not disturb the stack.
        std::string_view end = ">";
        if (rest.starts_with("<!--"))
            end = "-->";
        else if (rest.starts_with("<![CDATA["))
            end = "]]>";
        else if (rest.starts_with("<?"))
            end = "?>";
        const std::size_t close = configuration.find(end, at);
        if (close == std::string_view::npos) break;
        if (end == ">" && !rest.starts_with("<!")) {
            const Tag tag = readTag(configuration.substr(at + 1, close - at - 1));
            if (tag.closing) {
                if (!open.empty()) open.pop_back();
            } else {
                // A folder of the configuration itself; the one under <defaults> is the template of new ones.
                if (tag.name == "folder" && open.size() == 1 && open.front() == "configuration") {
                    const std::string type = tag.attribute("type");
                    std::string path = tag.attribute("path");
                    // With home "/home/u", "~/Sync" becomes "/home/u" + "/Sync" and "~" becomes
                    // "/home/u". A form such as "~other/Sync" is not expanded, and the test for a
                    // leading "/" below turns it down.
                    if (path == "~" || path.starts_with("~/")) path = home.string() + path.substr(1);
                    std::string label = tag.attribute("label");
                    if (label.empty()) label = tag.attribute("id");
                    // A folder that only sends, only receives or keeps what it receives encrypted cannot carry
                    // another computer's changes here and this one's there.
                    if ((type.empty() || type == "sendreceive") && path.starts_with('/'))
                        found.push_back({label, folderPath(std::move(path))});
                }
                // A self-closing element has no closing tag to pop it, so pushing it would leave
                // later folders one level too deep and they would be missed.
                if (!tag.selfClosing) open.push_back(tag.name);
            }
        }
        at = close + end.size();
    }
    return found;
}

// Reads the second column as the mount point and the third as the type. Lines with fewer columns
// are skipped.
std::vector<Kept> networkMounts(std::string_view mountTable) {
    std::vector<Kept> found;
    for (std::string_view line : lines(mountTable)) {
        const std::vector<std::string_view> parts = fields(line);
        if (parts.size() < 3 || !isNetworkType(parts[2])) continue;
        // Decoding has to come after the split: a blank in the path is written \040 in the table,
        // and decoding the line first would cut the path in two.
        std::string point = mountField(parts[1]);
        if (point.empty() || point.front() != '/' || inSystemFolder(point)) continue;
        fs::path path = folderPath(std::move(point));
        // Braced initialisers are evaluated from left to right, so the name is taken before the
        // path is moved away.
        found.push_back({lastName(path), std::move(path)});
    }
    return found;
}

std::vector<Kept> desktopMounts(const fs::path& runtime) {
    std::vector<Kept> found;
    // An empty folder would turn the path below into the relative "gvfs", looked up in the
    // process's current folder.
    if (runtime.empty()) return found;
    const fs::path gvfs = runtime / "gvfs";
    // Only the names: a look at a mount itself could wait on its server.
    DIR* folder = ::opendir(gvfs.c_str());
    if (!folder) return found;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        // Copied at once, because the next readdir may overwrite the entry it returned.
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.' || !isNetworkMount(name)) continue;
        names.push_back(name);
    }
    ::closedir(folder);
    // readdir gives no fixed order; sorting makes the list the same from one look to the next.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) found.push_back({mountLabel(name), gvfs / name});
    return found;
}

Sources Sources::ofThisUser() {
    Sources sources;
    sources.home = Places::home();
    sources.config = Places::config();
    sources.state = Places::logs();
    sources.runtime = Places::runtime();
    sources.mountTable = readFile("/proc/self/mounts").value_or("");
    return sources;
}

// `runtime` and `mountTable` stay empty, which makes desktopMounts and networkMounts return
// nothing.
Sources Sources::ofHome(const fs::path& home) {
    Sources sources;
    sources.home = home;
    sources.config = home / ".config";
    sources.state = home / ".local" / "state";
    return sources;
}

// The order of the calls decides both the order of the result and which name a folder found twice
// keeps, so moving a source changes what is shown.
std::vector<Folder> find(const Sources& sources) {
    std::vector<Folder> found;
    const auto read = [](const fs::path& file) { return readFile(file).value_or(""); };
    addNamed(found, "Nextcloud", existing(nextcloudFolders(read(sources.config / "Nextcloud" / "nextcloud.cfg"))),
             false);
    addNamed(found, "ownCloud", existing(nextcloudFolders(read(sources.config / "ownCloud" / "owncloud.cfg"))), false);
    addNamed(found, "Dropbox", existing(dropboxFolders(read(sources.home / ".dropbox" / "info.json"))), false);
    // Syncthing 1.27 moved its configuration to the state folder; an older one keeps it in the settings folder.
    fs::path syncthing = sources.state / "syncthing" / "config.xml";
    std::error_code missing;
    // The error_code form makes a missing file a plain false, which leads to the older place. If
    // that has none either, the text read is empty and no folder is found.
    if (!fs::is_regular_file(syncthing, missing)) syncthing = sources.config / "syncthing" / "config.xml";
    addNamed(found, "Syncthing", existing(syncthingFolders(read(syncthing), sources.home)), true);
    std::vector<Kept> drives = desktopMounts(sources.runtime);
    // The desktop's mounts come first, then the system's; they share one list so that they are
    // named alike.
    for (Kept& mount : networkMounts(sources.mountTable)) drives.push_back(std::move(mount));
    addNamed(found, "Network drive", drives, true);
    std::set<std::string> seen;
    // insert reports false for a path already seen, which removes the later entry.
    // lexically_normal works on the text alone, so "/data/a/../b" equals "/data/b", no drive is
    // touched, and symbolic links are not followed.
    std::erase_if(found,
                  [&](const Folder& folder) { return !seen.insert(folder.path.lexically_normal().string()).second; });
    return found;
}

} // namespace roza::SyncClientFolders
