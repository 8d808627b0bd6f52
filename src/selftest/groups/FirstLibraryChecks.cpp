// The "firstlibrary" group: how a first start finds or makes the user's library, against thirteen
// throw-away homes each set up as a different first start, and when a library made for them may be
// taken away again.

#include "base/Digest.h"
#include "base/Files.h"
#include "library/FirstLibrary.h"
#include "library/LibraryPrefs.h"
#include "library/LibraryStore.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <sys/stat.h>

#include <fstream>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Outcome = FirstLibrary::Outcome;

constexpr std::string_view kName = "Roza Library";
// Added to the names of the two checks that depend on folder modes, so that their failure explains
// itself.
constexpr std::string_view kModesIgnored = " (this user's writes ignore folder modes)";

// One pretended home folder. Every path comes from its folder member, so a run works on the
// throw-away home and not on the user's own.
struct Home {
    fs::path folder;
    // Where the preferences live under this home: the data folder of the running flavour.
    fs::path prefs() const {
        // Only the last part of the real support folder's path is used, and it is placed under
        // this home.
        return folder / ".local/share" / Channel::current().supportFolder().filename() / "prefs.json";
    }
    fs::path pictures() const { return folder / "Pictures" / kName; }
    Outcome make() const { return FirstLibrary::run(folder, prefs(), kName); }
    std::optional<std::string> recordedRoot() const { return LibraryPrefs::load(prefs()).libraryRoot(); }
    // Reads the preferences from disk on each call, so it sees what make() has just written. The
    // pointer leads into held_ and is good only until the next value() call on the same home.
    const JSONValue* value(std::string_view key) const {
        held_ = LibraryPrefs::load(prefs()).data;
        return held_.valueForKey(key);
    }

private:
    // Keeps the loaded tree alive behind the pointer that value() returns; mutable because the
    // homes are used as const.
    mutable JSONValue held_ = JSONValue::null();
};

// Creates the parent folders first, as opening a stream doesn't. The stream closes on return, so
// the bytes are there for the next step.
void writePlain(const fs::path& file, std::string_view bytes) {
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The shape of one entry in the preferences' "libraries" list: a name and a path, both strings.
JSONValue entry(const std::string& name, const fs::path& path) {
    return JSONValue::object(
        JSONObject::fromMembers({{"name", JSONValue::string(name)}, {"path", JSONValue::string(path.string())}}));
}

// Compares the whole list, so an extra or missing entry fails. A null pointer or a value that
// isn't an array gives false.
bool listIs(const JSONValue* value, const JSONValue::Array& expected) {
    return value && value->arrayValue() && value->equals(JSONValue::array(expected));
}

// Whether this user may write into a folder whose mode forbids it (root, or a user with
// CAP_DAC_OVERRIDE): then the unwritable homes cannot be told apart from writable ones.
bool writesIgnoreModes(const fs::path& root) {
    // Found out by trying: a folder is closed to writing, a file is created in it, and the result
    // is whether that file appeared.
    const fs::path shut = root / "shut";
    std::error_code ignored;
    fs::create_directories(shut, ignored);
    ::chmod(shut.c_str(), 0555);
    const fs::path probe = shut / "probe";
    { std::ofstream out(probe); }
    const bool written = somethingAt(probe);
    ::chmod(shut.c_str(), 0755);
    return written;
}

} // namespace

void firstLibrary() {
    const fs::path root = Places::temporary() / ("roza-selftest-firstlibrary-" + uuidString());
    // One more than the homes used, so that home(1) to home(13) match their numbers. Slot 0 keeps
    // an empty path and isn't used.
    std::vector<Home> homes(14);
    std::error_code ignored;
    for (int n = 1; n <= 13; ++n) {
        homes[static_cast<std::size_t>(n)].folder = root / ("home" + std::to_string(n));
        // Makes the folder for the preferences but no prefs.json, so a home counts as a first
        // start until its check writes one.
        fs::create_directories(homes[static_cast<std::size_t>(n)].prefs().parent_path(), ignored);
    }
    const auto home = [&](int n) -> const Home& { return homes[static_cast<std::size_t>(n)]; };

    const Home& h1 = home(1);
    // The order within the condition matters: make() runs first, and only then is library.json
    // looked for.
    check("first library: a clean home gets one in Pictures, with its list",
          h1.make() == Outcome{Outcome::Case::made, h1.pictures()} && somethingAt(h1.pictures() / "library.json"));
    check("first library: it is the open one, and in the list",
          h1.recordedRoot() == h1.pictures().string() &&
              listIs(h1.value("libraries"), {entry(std::string(kName), h1.pictures())}));
    bool saves = true;
    try {
        // Reading the manifest throws when the new library can't be used, which the catch turns
        // into a failed check.
        LibraryStore(h1.pictures()).readManifest(true);
    } catch (...) {
        saves = false;
    }
    check("first library: the new library can be saved into", saves);

    const Home& h2 = home(2);
    writePlain(h2.prefs(), R"({"theme":"dark","welcomeCompleted":true,"libraryRoot":null,"libraries":[]})");
    // Run before the theme is read, so the value comes from the preferences as make() left them.
    const bool h2Made = h2.make() == Outcome{Outcome::Case::made, h2.pictures()};
    const JSONValue* theme = h2.value("theme");
    check("first library: someone left with none gets one, their other settings kept",
          h2Made && theme && theme->stringValue() && *theme->stringValue() == "dark");

    const Home& h3 = home(3);
    // No preferences are written here, so the library can only be found by looking in Pictures.
    writePlain(h3.pictures() / "library.json", "{}");
    check("first library: settings gone, the library in Pictures opens, no second one",
          h3.make() == Outcome{Outcome::Case::opened, h3.pictures()} &&
              !somethingAt(h3.folder / "Pictures/Roza Library 2"));

    const Home& h4 = home(4);
    writePlain(h4.folder / "Roza/library.json", "{}");
    check("first library: an earlier default's library opens, no second one",
          h4.make() == Outcome{Outcome::Case::opened, h4.folder / "Roza"} && !somethingAt(h4.pictures()));

    const Home& h5 = home(5);
    // iCloud leaves a placeholder of this form for a file that isn't downloaded yet. The real list
    // exists elsewhere, so a new library.json beside it could clash with it.
    writePlain(h5.pictures() / ".library.json.icloud", "{}");
    check("first library: a list still in iCloud opens, and no empty list is written over it",
          h5.make() == Outcome{Outcome::Case::opened, h5.pictures()} && !somethingAt(h5.pictures() / "library.json"));

    const Home& h6 = home(6);
    // A thumbnail is the only sign of a library here, and it has to be enough to open the folder
    // without writing a list.
    writePlain(h6.pictures() / "thumbs/a.thumb.v2.jpg", "{}");
    check("first library: pictures here and the list still coming: no empty list either",
          h6.make() == Outcome{Outcome::Case::opened, h6.pictures()} && !somethingAt(h6.pictures() / "library.json"));

    const Home& h7 = home(7);
    // Nothing in this folder marks it as a library, so its name counts as taken and the new one
    // becomes "Roza Library 2".
    writePlain(h7.pictures() / "holiday.png", "{}");
    check("first library: a folder of someone's own things is left alone, the library goes beside it",
          h7.make() == Outcome{Outcome::Case::made, h7.folder / "Pictures/Roza Library 2"} &&
              !somethingAt(h7.pictures() / "library.json"));

    const Home& h8 = home(8);
    writePlain(h8.prefs(), "{ not json");
    // Outcome{} is the result when no library was opened or made. The preferences are compared
    // byte for byte, so even a tidy rewrite would fail.
    check("first library: settings that can't be read may name a library: nothing is made or written",
          h8.make() == Outcome{} && !somethingAt(h8.pictures()) && readFile(h8.prefs()) == std::string("{ not json"));

    const Home& h9 = home(9);
    h9.make();
    check("first library: an untouched default can go",
          FirstLibrary::discardIfUntouched(h9.pictures()) && !somethingAt(h9.pictures()));

    const Home& h10 = home(10);
    h10.make();
    // A single file added after make() is enough to make discardIfUntouched() refuse.
    writePlain(h10.pictures() / "files/a.png", "");
    check("first library: a file in it and it stays",
          !FirstLibrary::discardIfUntouched(h10.pictures()) && somethingAt(h10.pictures() / "files/a.png"));

    const Home& h11 = home(11);
    // The recorded root doesn't exist and the list is empty, so the old library is known from
    // libraryRoot alone. Its expected name, "Old library", is the last part of that path, and it
    // comes before the new one.
    writePlain(h11.prefs(), R"({"libraryRoot":"/nowhere/Old library","libraries":[]})");
    check("first library: starting a new one keeps the missing one in the list",
          h11.make() == Outcome{Outcome::Case::made, h11.pictures()} && h11.recordedRoot() == h11.pictures().string() &&
              listIs(h11.value("libraries"),
                     {entry("Old library", "/nowhere/Old library"), entry(std::string(kName), h11.pictures())}));

    // Tried once for both homes below. Where modes are ignored, their conditions stop at
    // !modesIgnored: make() isn't run, and the check fails with the note in its name.
    const bool modesIgnored = writesIgnoreModes(root);
    const std::string ignoredNote = modesIgnored ? std::string(kModesIgnored) : "";

    const Home& h12 = home(12);
    // Writing this file is what creates Pictures, which has to exist before its mode can be
    // changed.
    writePlain(h12.folder / "Pictures/.hold", "{}");
    ::chmod((h12.folder / "Pictures").c_str(), 0555);
    check("first library: Pictures can't be written, it goes in the home folder" + ignoredNote,
          !modesIgnored && h12.make() == Outcome{Outcome::Case::made, h12.folder / kName} &&
              h12.recordedRoot() == (h12.folder / kName).string());
    ::chmod((h12.folder / "Pictures").c_str(), 0755);

    const Home& h13 = home(13);
    // Both Pictures and the home folder are closed this time, so the fallback used for home 12 is
    // gone too.
    writePlain(h13.folder / "Pictures/.hold", "{}");
    ::chmod((h13.folder / "Pictures").c_str(), 0555);
    ::chmod(h13.folder.c_str(), 0555);
    // The preferences' own folder keeps its normal mode, so an empty recordedRoot() shows that no
    // root was recorded, not merely that writing was impossible.
    check("first library: nowhere can be written: it says so, nothing half-made" + ignoredNote,
          !modesIgnored && h13.make() == Outcome{} && !h13.recordedRoot());
    ::chmod(h13.folder.c_str(), 0755);
    ::chmod((h13.folder / "Pictures").c_str(), 0755);

    // Depends on the modes having been set back to 0755, since deleting a file needs write
    // permission on the folder that holds it.
    removeFolder(root);
}

} // namespace roza::SelfTest
