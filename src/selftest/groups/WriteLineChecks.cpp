// The "writeline" group: the library's one write path under load and at its edges. The same-moment
// rounds first (their five tallies), then the line's own turns: one key for every spelling of a
// folder, another library never waiting, the move with a change made during it, a canvas saving
// while the library's line is held, a read a save overtook, and a change inside a change.

#include "boards/BoardCanvas.h"
#include "desktop/RunEnd.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/ReadMemory.h"
#include "platform/Places.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/groups/WriteLineGroup.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

void writeList(const fs::path& library, const Manifest& manifest) {
    underLine(library, [&](const LibraryStore& store) { store.writeManifest(manifest, false); });
}

Manifest listWithBoard(const std::string& board) {
    Manifest manifest;
    manifest.folders = {board};
    return manifest;
}

// Another thread holding a folder's line until it is let go, or for a minute at most, so a save that
// wrongly waits for it ends and fails its check (it came back after the line was let go) instead of
// hanging.
class LineHeldElsewhere {
public:
    // Held until let go, or a minute: a write that waited for the line comes back only after that.
    explicit LineHeldElsewhere(const fs::path& folder)
        : thread_([this, folder] {
              LibraryLine::hold(folder);
              held_.release();
              (void)letGo_.try_acquire_for(std::chrono::duration<double>(kPatience));
              stillHeld_ = false;
              LibraryLine::release();
          }) {
        held_.acquire();
    }
    // Whether the line is held yet: a write that came back while it is did not wait for it.
    bool stillHeld() const { return stillHeld_; }
    ~LineHeldElsewhere() {
        letGo_.release();
        thread_.join();
    }
    LineHeldElsewhere(const LineHeldElsewhere&) = delete;
    LineHeldElsewhere& operator=(const LineHeldElsewhere&) = delete;

private:
    std::binary_semaphore held_{0};
    std::binary_semaphore letGo_{0};
    std::atomic<bool> stillHeld_ = true;
    std::thread thread_;
};

void tallyChecks(const SameMoment& tallies) {
    RunEnd::say("  " + tallies.summary());
    if (tallies.journalNote) RunEnd::say("  journal: " + *tallies.journalNote);
    check("writeline: 1,000 rounds of window, two panels and an import changing one picture at the same moment lose "
          "none",
          tallies.lost() == 0 && !tallies.unreadable);
    check("writeline: the journal plays each starting library into the one it ended as", tallies.journalMisses == 0);
    check("writeline: nothing left a list unexplained, and no change id was made twice",
          tallies.absent == 0 && tallies.repeatedIds == 0);
    check("writeline: no save of this Roza's was taken for another writer's",
          tallies.outside == 0 && tallies.compares == 0);
    check("writeline: every write came in its library's turn", tallies.unlined == 0);
}

// A folder, the folder followed by "/./files/..", and a link to it are one line.
void spellingsCheck(const fs::path& other) {
    const std::string key = LibraryLine::keyFor(other);
    const fs::path link = fs::path(other.string() + "-link");
    std::error_code failed;
    fs::create_directory_symlink(other, link, failed);
    const bool same = key == LibraryLine::keyFor(fs::path(other.string() + "/./files/..")) && !failed &&
                      key == LibraryLine::keyFor(link);
    removeQuietly(link);
    check("writeline: two spellings of one folder share one line", same);
}

void otherLibraryCheck(const fs::path& other, const fs::path& first) {
    bool cameBackWhileHeld = false;
    {
        const LineHeldElsewhere holding(first);
        writeList(other, Manifest{});
        cameBackWhileHeld = holding.stillHeld();
    }
    check("writeline: another library's change never waits", cameBackWhileHeld);
}

void writeLineCanvas() {
    const fs::path library = makeTempLibrary("writeline-canvas");
    writeList(library, listWithBoard("Posters"));
    bool cameBackWhileHeld = false;
    {
        // As an import holds the library's line while it saves.
        const LineHeldElsewhere holding(library);
        // A save that failed leaves no canvas file, which fails the check below.
        quietly([&] { BoardCanvas::save(library, "Posters", {}, JSONObject{}, {}, std::nullopt); });
        cameBackWhileHeld = holding.stillHeld();
    }
    std::error_code ignored;
    check("writeline: a canvas saves while an import holds the library's turn",
          cameBackWhileHeld && fs::exists(library / "canvas" / BoardCanvas::fileName("Posters"), ignored));
    removeQuietly(library);
}

// A read that began before a save and reaches the cache after it must not be kept.
void overtakenRead(const fs::path& library) {
    const fs::path list = library / LibraryStore::kListName;
    auto older = std::make_shared<const Manifest>(listWithBoard("Older"));
    writeList(library, *older);
    ReadMemory::shared().clear();
    // A stamp taken sooner after a write is not trusted: the read waits until it is, since a read that
    // carried none would be kept by nothing and the check below would pass without testing the order.
    const std::optional<ReadMemory::Stamp> seen = ReadMemory::Stamp::readSettled(list);
    writeList(library, listWithBoard("Newer"));
    ReadMemory::shared().clear();
    ReadMemory::shared().rememberManifest(older, list, seen);
    const bool recalled = ReadMemory::shared().cachedManifest(list) != nullptr;
    bool newer = false;
    try {
        LibraryLine::Guard line(library);
        newer = LibraryStore(library).readManifest(true).folders == std::vector<std::string>{"Newer"};
    } catch (...) {
        // a read that fails is no list with the board "Newer": the check fails on it
    }
    check("writeline: a read a save overtook is never kept for the next change", seen && !recalled && newer);
}

void nestedChangeCheck(const fs::path& library) {
    LibraryLine::hold(library);
    LibraryLine::hold(library);
    const bool held = LibraryLine::isHeld(library);
    LibraryLine::release();
    LibraryLine::release();
    check("writeline: a change inside a change keeps its turn", held);
}

// Lets the disk catch up with the rounds' libraries, written and removed by the thousand files, so
// the timed saves that follow wait for nothing but what they time.
void flushDisk(const fs::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::syncfs(descriptor);
    ::close(descriptor);
}

} // namespace

void writeLine() {
    tallyChecks(sameMoment(writeLineRounds()));
    flushDisk(Places::temporary());

    const fs::path other = makeTempLibrary("writeline-other");
    const fs::path first = makeTempLibrary("writeline-first");
    spellingsCheck(other);
    otherLibraryCheck(other, first);
    writeLineMove();
    writeLineCanvas();
    overtakenRead(other);
    nestedChangeCheck(other);
    removeQuietly(first);
    removeQuietly(other);
}

} // namespace roza::SelfTest
