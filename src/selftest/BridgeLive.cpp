/*
 * Plays the two sides of a live sync test, A and B, which edit their own libraries while a
 * SyncBridge on each carries the changes through a cloud folder. The sides keep step through small
 * files in the marks folder: one writes a mark when its part is done, and the other polls for it.
 * Marks also carry data, such as the path of B's library, which lets A read both libraries from
 * disk and make nearly all the comparisons. The order of marks in checklistA and checklistB has to
 * match, since a mark that is never written holds the other side until its limit runs out.
 */
#include "selftest/BridgeLive.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "library/PanelEdits.h"
#include "library/SyncIdentity.h"
#include "library/TagWriter.h"
#include "selftest/Fixtures.h"
#include "selftest/LiveLibrary.h"
#include "selftest/LiveRun.h"
#include "selftest/SelfTest.h"
#include "sync/JournalReplay.h"
#include "sync/SyncBridge.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// Ends in a slash because the callers append the rest of the path directly.
constexpr const char* kLinkAddress = "https://example.com/";

// Zero and negative times return at once, so a caller may pass the distance to a moment that has
// already gone by.
void sleepSeconds(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The SHA-256 of the item's stored file; none without a file name or when it cannot be read.
std::optional<std::string> fileDigest(const fs::path& library, const std::optional<LibraryItem>& item) {
    if (!item || item->file.empty()) return std::nullopt;
    return sha256HexOfFile(library / "files" / item->file);
}

LibraryItem linkItem(std::string id, std::string title, std::uint64_t addedAt, std::string address) {
    LibraryItem item = fixtureLink(std::move(id), std::move(title), std::nullopt);
    item.addedAt = addedAt;
    item.url = std::move(address);
    return item;
}

// Appends the items to the library's list in one save, under the library line so the journal
// records them; nothing when the list cannot be read.
void addLinks(const fs::path& library, const std::vector<LibraryItem>& links) {
    quietly([&] {
        // The guard is held over both the read and the save, so the list saved is the one read
        // plus the new links.
        LibraryLine::Guard line(library);
        const LibraryStore store(library);
        Manifest manifest = store.readManifest(true);
        for (const LibraryItem& link : links) manifest.items.push_back(link);
        store.save(manifest);
    });
}

// True for an empty list as well, as is noneByMac; the caller therefore asks for non-empty
// journals itself.
bool allByMac(const std::vector<SyncChange>& changes, const std::string& mac) {
    return std::all_of(changes.begin(), changes.end(), [&](const SyncChange& c) { return c.id.mac == mac; });
}

bool noneByMac(const std::vector<SyncChange>& changes, const std::string& mac) {
    return std::none_of(changes.begin(), changes.end(), [&](const SyncChange& c) { return c.id.mac == mac; });
}

// The seconds since 1970 as the shortest text that reads back as the same double, ".0" kept.
std::string momentText(double seconds) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
    std::string out(text, error == std::errc() ? end : text);
    // 1700000008 prints without a point and becomes 1700000008.0, while 1700000000 prints as
    // 1.7e+09, the shorter form, and stays as it is.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// The number alone, or none: no blank or line end around it, finite.
std::optional<double> momentOf(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping short of the end means something follows the number. The finite test is needed
    // because from_chars also reads "inf" and "nan", which would make no sense as a moment to wait
    // for.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

void BridgeLive::log(std::string_view text) const { liveLog("bridge", role, text); }

// Written beside its name and renamed into place, not in one plain write: the other side takes a
// mark as there once its file is, and a plain write caught half done would hand it an empty path.
void BridgeLive::writeMark(std::string_view name, std::string_view text) const {
    const fs::path marks = work / "marks";
    const std::string markName = role + "-" + std::string(name);
    // The part file lies in the same folder, so the rename stays within one file system, and its
    // leading dot and ending keep it from being read as a mark.
    const fs::path part = marks / ("." + markName + ".part");
    std::error_code ignored;
    if (FILE* file = std::fopen(part.c_str(), "wb")) {
        const bool whole = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // The file is closed whether or not the write was whole, and a failed close counts as a
        // failed write. In either case no mark appears, and the waiting side runs into its limit.
        if (std::fclose(file) == 0 && whole) {
            fs::rename(part, marks / markName, ignored);
            return;
        }
    }
    fs::remove(part, ignored);
}

std::optional<std::string> BridgeLive::readMark(std::string_view side, std::string_view name) const {
    auto bytes = readFile(work / "marks" / (std::string(side) + "-" + std::string(name)));
    if (!bytes) return std::nullopt;
    return validUtf8(*bytes);
}

std::optional<std::string> BridgeLive::waitForMark(std::string_view side, std::string_view name) const {
    const double start = monotonicSeconds();
    while (monotonicSeconds() - start < markLimit) {
        // The optional is tested and not its text, so a mark written with empty text ends the wait
        // too.
        if (auto text = readMark(side, name)) return text;
        sleepSeconds(0.5);
    }
    log("gave up waiting for " + std::string(side) + " at " + std::string(name));
    return std::nullopt;
}

// The seconds double as the verdict: none fails the line, and a time of 0.0 still passes.
void BridgeLive::check(std::string_view label, std::optional<double> seconds) {
    std::string line = "bridgelive: " + std::string(label);
    if (seconds) line += liveFormat(" (%.1f s)", *seconds);
    SelfTest::check(line, seconds.has_value());
}

std::optional<double> BridgeLive::waitUntil(const std::function<bool()>& condition,
                                            std::optional<double> within) const {
    // The time returned includes the condition's own run, so it can pass the limit when the last
    // try starts just before it. Conditions run again every half second and must bear being
    // repeated; several of them leave what they found in a captured variable.
    const double start = monotonicSeconds();
    while (monotonicSeconds() - start < within.value_or(limit)) {
        if (condition()) return monotonicSeconds() - start;
        sleepSeconds(0.5);
    }
    return std::nullopt;
}

namespace {

// A missing field and one that is not a string both read as empty text, so a thing always yields a
// line.
std::string textField(const BoardCanvas::Thing& thing, std::string_view key) {
    const JSONValue* value = thing.fields.find(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : "";
}

// A canvas number cut toward zero; one that is not finite or lies past a 64-bit whole number is held
// at the nearest end (canvas files the program writes never hold one).
long long wholeOf(double value) {
    // NaN has to go first: clamp would hand it through, and casting it to a whole number is
    // undefined. The edge of 9.2e18 lies just below 2^63, about 9.223e18, so the cast stays in
    // range. 400.9 becomes 400 and -0.5 becomes 0.
    if (std::isnan(value)) return 0;
    constexpr double kEdge = 9.2e18;
    return static_cast<long long>(std::clamp(value, -kEdge, kEdge));
}

std::string numberText(double value) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "?";
}

std::string endText(const std::optional<BoardCanvas::Thing::End>& end) {
    if (!end) return "none";
    if (const std::string* id = end->thingID()) return "thing:" + *id;
    // An end that names no thing is a free point, which is why the pointer is used without a test.
    const BoardCanvas::Point* at = end->freePoint();
    return "point:" + numberText(at->x) + "," + numberText(at->y);
}

} // namespace

// Puts what the test compares of a thing into one line, so that two canvases are equal when their
// lines are. The note at 300, 60 reads as its id, then "note 300,60,160,120 Look", then its item
// and its two ends. Fractions of a frame are cut and a note's colour is left out, so a difference
// in those does not show. hasNoteAt400 relies on id, kind and x coming first.
std::string BridgeLive::thingLine(const BoardCanvas::Thing& thing) {
    std::string frame = "-";
    if (const auto rect = BoardCanvas::frameOfThing(thing))
        frame = std::to_string(wholeOf(rect->x)) + "," + std::to_string(wholeOf(rect->y)) + "," +
                std::to_string(wholeOf(rect->w)) + "," + std::to_string(wholeOf(rect->h));
    return textField(thing, "id") + " " + textField(thing, "kind") + " " + frame + " " + textField(thing, "text") +
           " " + textField(thing, "item") + " " + endText(BoardCanvas::fromEnd(thing)) + " " +
           endText(BoardCanvas::toEnd(thing));
}

std::vector<std::string> BridgeLive::canvasLines(const Path& library, std::string_view board) {
    const BoardCanvas::Read read = BoardCanvas::readFile(library, board);
    std::vector<std::string> lines;
    // A board without a readable canvas gives no lines, the same as an empty canvas, so callers
    // also ask for something that must be in it.
    if (read.kind != BoardCanvas::Read::Kind::canvas) return lines;
    for (const BoardCanvas::Thing& thing : read.document->things) lines.push_back(thingLine(thing));
    return lines;
}

bool BridgeLive::hasNoteAt400(const std::vector<std::string>& lines, const BoardCanvas::Thing& thing) {
    // The comma closes the number, so a note at 4000 does not match. The checklist places the note
    // at 300 and moves it by 100.
    const std::string start = textField(thing, "id") + " note 400,";
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
}

std::optional<LibraryItem> BridgeLive::savePicture(const Path& library, const std::string& title,
                                                   const std::optional<std::string>& board) const {
    // Eight characters of a new UUID, so each picture is saved with a word of its own.
    const std::string word = asciiUppercased(uuidString().substr(0, 8));
    return saveLivePicture(library, title, role, word, board);
}

// The id "link1" is what joinArrived, editsArrived and linkGone look for; change it in all of them
// together.
void BridgeLive::addLink(const Path& library) { addLinks(library, {linkItem("link1", "A link", 3, kLinkAddress)}); }

// Makes the ids many0 to many59, which checklistA builds again by the same rule to follow them,
// with added times from 10 to 69. All go into one save.
void BridgeLive::addManyLinks(const Path& library) {
    std::vector<LibraryItem> many;
    for (int n = 0; n < 60; ++n) {
        const std::string number = std::to_string(n);
        std::string address = kLinkAddress;
        address.append("many/").append(number);
        many.push_back(linkItem("many" + number, "Many " + number, std::uint64_t(n) + 10, address));
    }
    addLinks(library, many);
}

// Asks for exactly the three items, the one board and the one tag, so anything extra on B fails it
// as much as something missing. The pictures are compared by the digest of their stored files,
// read from each side's own folder.
bool BridgeLive::joinArrived(const Path& joined, const LibraryItem& first, const LibraryItem& second,
                             const Path& sideA) {
    const Manifest onB = liveList(joined);
    std::set<std::string> ids;
    for (const LibraryItem& item : onB.items) ids.insert(item.id);
    return ids == std::set<std::string>{first.id, second.id, "link1"} &&
           fileDigest(joined, liveItem(joined, first.id)) == fileDigest(sideA, first) &&
           fileDigest(joined, liveItem(joined, second.id)) == fileDigest(sideA, second) &&
           onB.folders == std::vector<std::string>{"Posters"} && onB.tags == std::vector<std::string>{"red"};
}

// Wants every edit of A's in one look: the new title, the added tag, the link in the Trash but
// still listed, and the third picture with its bytes and board. `other` is the library that holds
// the third picture's original file.
bool BridgeLive::editsArrived(const Path& library, std::string_view first, std::string_view second,
                              const LibraryItem& third, const Path& other) {
    const auto one = liveItem(library, first);
    if (!one || one->title != "One, from A") return false;
    const auto two = liveItem(library, second);
    if (!two || std::count(two->tags.begin(), two->tags.end(), "blue") == 0) return false;
    const auto link = liveItem(library, "link1");
    if (!link || !link->deleted) return false;
    const auto three = liveItem(library, third.id);
    if (fileDigest(library, three) != fileDigest(other, third)) return false;
    return three && three->folder == "Posters";
}

// Which edit wins is left open; the two sides only have to agree on one of the two titles.
bool BridgeLive::sameNameSettled(const Path& one, std::string_view id, const Path& two) const {
    const auto mine = liveItem(one, id);
    const auto other = liveItem(two, id);
    // The mark says whether B made its edit, so the check cannot pass on A's edit alone.
    return mine && other && mine->title == other->title &&
           (mine->title == "Three, from A" || mine->title == "Three, from B") && readMark("b", "same-done") == "edited";
}

bool BridgeLive::hasItem(std::string_view id, const Path& library) { return liveItem(library, id).has_value(); }

// A missing item gives false, so an id deleted outright does not pass as kept.
bool BridgeLive::itemOutOfTrash(std::string_view id, const Path& library) {
    const auto item = liveItem(library, id);
    return item && !item->deleted;
}

// Reads the list once for all the ids, and an id that is not in it fails, so deleted forever does
// not count as in the Trash.
bool BridgeLive::allInTrash(const std::vector<std::string>& ids, const Path& library) {
    const Manifest list = liveList(library);
    return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
        const auto found =
            std::find_if(list.items.begin(), list.items.end(), [&](const LibraryItem& item) { return item.id == id; });
        return found != list.items.end() && found->deleted;
    });
}

// Counts by title, since the checklist keeps no id for this picture. Exactly one is wanted: none
// means it has not arrived, two that it was added twice.
bool BridgeLive::oneFiveOnEach(const Path& one, const Path& two) {
    const auto fives = [](const Path& library) {
        const Manifest m = liveList(library);
        return std::count_if(m.items.begin(), m.items.end(), [](const LibraryItem& i) { return i.title == "Five"; });
    };
    return fives(one) == 1 && fives(two) == 1;
}

// Wants the item off the list altogether; one in the Trash is still there.
bool BridgeLive::linkGone(const Path& library) { return !hasItem("link1", library); }

// Adds 3000 links in one save, with added times from 100 to 3099. It takes no LibraryLine guard,
// where addLinks holds one.
void BridgeLive::addAwayLinks(const Path& library) {
    quietly([&] {
        const LibraryStore store(library);
        Manifest manifest = store.readManifest(true);
        for (int n = 0; n < 3000; ++n) {
            const std::string number = std::to_string(n);
            std::string address = kLinkAddress;
            address.append("away/").append(number);
            manifest.items.push_back(linkItem("away" + number, "While B was away " + number, 100 + n, address));
        }
        store.save(manifest);
    });
}

std::vector<std::string> BridgeLive::markLines(std::string_view text) {
    std::vector<std::string> lines;
    // The bound lets `at` reach the size once, where find gives nothing and the end is clamped,
    // and the next step goes past it. Empty lines are skipped: "a", two line ends and "b" give
    // just "a" and "b".
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::optional<SyncBridge::Found> BridgeLive::listedInCloud(const std::string& library, double within) const {
    std::optional<SyncBridge::Found> found;
    waitUntil(
        [&] {
            for (const SyncBridge::Found& entry : SyncBridge::findSyncedLibraries({{cloud, place}}))
                if (entry.library == library) {
                    // Copied out because the list searched lives only as long as the loop. The
                    // wait's own result is dropped, since `found` already says whether it
                    // succeeded.
                    found = entry;
                    return true;
                }
            return false;
        },
        within);
    return found;
}

// Gives null both when the library has no identity to sync under and when something throws, so the
// caller has one case to test.
std::unique_ptr<SyncBridge> BridgeLive::turnOnSync(const Path& library) const {
    try {
        if (SyncIdentity::ofLibrary(library, true)) return SyncBridge::turnOn(library, cloud, place);
    } catch (...) {
        // the caller's failed "Turn on sync" says it; the error itself is not printed
    }
    return nullptr;
}

std::unique_ptr<SyncBridge> BridgeLive::joinInto(const std::optional<SyncBridge::Found>& found) const {
    std::error_code ignored;
    fs::create_directories(work / "b", ignored);
    try {
        // Starting the bridge is inside the try as well, so an error there also ends as null.
        if (found) return runQuietly(SyncBridge::join(*found, work / "b"));
    } catch (...) {
        // the caller's failed "Join" says it; the error itself is not printed
    }
    return nullptr;
}

// Compares the two lists from the cheap to the costly: ids, boards in order, tags in any order,
// repeats, then item by item with the files' digests last. The first difference ends it, which
// matters because it is tried again until it holds.
bool BridgeLive::sameLibraries(const Path& a, const Path& b) {
    const Manifest one = liveList(a);
    const Manifest two = liveList(b);
    auto ids = [](const Manifest& m) {
        std::set<std::string> out;
        for (const LibraryItem& item : m.items) out.insert(item.id);
        return out;
    };
    // Items without a hash are passed over. Three pictures with two distinct hashes give 3 present
    // and 2 seen, so a picture stored twice fails.
    auto hashesOnce = [](const Manifest& m) {
        std::set<std::string> seen;
        std::size_t present = 0;
        for (const LibraryItem& item : m.items)
            if (item.hash) {
                ++present;
                seen.insert(*item.hash);
            }
        return seen.size() == present;
    };
    const auto idsA = ids(one);
    if (idsA != ids(two) || one.folders != two.folders) return false;
    if (std::set(one.tags.begin(), one.tags.end()) != std::set(two.tags.begin(), two.tags.end())) return false;
    // A set folds repeated ids together, so a list of 5 items with 4 distinct ids is caught here
    // and not by the comparison above.
    if (idsA.size() != one.items.size() || ids(two).size() != two.items.size()) return false;
    if (!hashesOnce(one) || !hashesOnce(two)) return false;
    for (const LibraryItem& x : one.items) {
        const LibraryItem* y = nullptr;
        for (const LibraryItem& candidate : two.items)
            if (candidate.id == x.id) {
                y = &candidate;
                break;
            }
        if (!y) return false;
        // Comments by their number only, and no link address, dates or kind: what the two sides keep of
        // those in their own way does not make them differ.
        if (x.title != y->title || x.starred != y->starred || x.deleted != y->deleted || x.folder != y->folder ||
            x.tags != y->tags || x.hash != y->hash || x.notes.size() != y->notes.size())
            return false;
        if (fileDigest(a, x) != fileDigest(b, *y)) return false;
    }
    return true;
}

// A leads the test: it fills a library, turns sync on, and then makes each change and waits until
// B's library shows it. A failed check goes on to the next one, but where later steps need the
// missing thing, such as a picture or B's mark, the script ends.
void BridgeLive::checklistA() const {
    const fs::path a = work / "a" / "Bridge test";
    makeEmptyLibrary(a);
    try {
        // The guard covers the refresh only and is given up at the end of the block, before the
        // saves below.
        LibraryLine::Guard line(a);
        NameIds::refresh(a);
    } catch (const std::exception&) {
        SelfTest::check("bridgelive: A writes its library's id catalogue", false);
        return;
    }

    // --- the library, then sync turned on ---
    const auto one = savePicture(a, "One", std::nullopt);
    // The second picture is tried only after the first was saved, so the test below covers both.
    const auto two = one ? savePicture(a, "Two", std::nullopt) : std::nullopt;
    if (!one || !two) {
        SelfTest::check("bridgelive: A saves two pictures", false);
        return;
    }
    const LibraryStore store(a);
    // The board comes first because the next edit puts One in it and its canvas is saved under its
    // name.
    quietly([&] { store.addBoard(true, "Posters", std::nullopt); });
    underLine(
        a, [&](const LibraryStore& s) { s.updateItems({one->id}, livePatch("folder", JSONValue::string("Posters"))); });
    underLine(a, [&](const LibraryStore& s) {
        s.updateItemsEach({two->id}, [](const LibraryItem& item) { return TagWriter::patchAddingTag(item, "red"); });
    });
    addLink(a);
    const BoardCanvas::Thing note = BoardCanvas::noteThing("yellow", "Look", {300, 60, 160, 120});
    const BoardCanvas::Thing oneOnCanvas = BoardCanvas::itemThing(one->id, {40, 40, 200, 150});
    const BoardCanvas::Thing arrow =
        BoardCanvas::arrowThing(BoardCanvas::Thing::End::thing(BoardCanvas::thingID(note)),
                                BoardCanvas::Thing::End::thing(BoardCanvas::thingID(oneOnCanvas)));
    // The order of these three things is part of what B is checked against. The note and the
    // picture are made before the arrow, whose ends name them by id.
    quietly([&] { BoardCanvas::save(a, "Posters", {oneOnCanvas, note, arrow}, {}, {}, std::nullopt); });

    log("turning sync on through " + place.string());
    // Everything so far was made before sync is on, so it must reach B through the first upload,
    // with the pictures One and Two.
    const auto bridge = runQuietly(turnOnSync(a));
    if (!bridge) {
        SelfTest::check("bridgelive: Turn on sync", false);
        return;
    }
    const std::string library = bridge->identity().library;
    // Written before the upload is checked, so B may already look for the library while it goes
    // up. The first line is the id B searches by, the second A's folder.
    writeMark("on", library + "\n" + a.string());
    check("Turn on sync uploads the snapshot and both pictures",
          waitUntil([&] { return firstUploadDone(*bridge, library, 2); }));

    const auto joined = waitForMark("b", "joined");
    if (!joined) {
        SelfTest::check("bridgelive: B joins", false);
        return;
    }
    // B's mark is the path of its library; from here on A reads B's files directly to see what
    // arrived.
    const fs::path b = *joined;

    // --- the join and edits both ways ---
    check("Join brings every item, board, tag and picture, byte for byte",
          waitUntil([&] { return joinArrived(b, *one, *two, a); }));
    check("Join brings the board's canvas, in its order", waitUntil([&] {
              // Asking for three lines keeps two canvases that could not be read, both without
              // lines, from passing as the same.
              const auto onB = canvasLines(b, "Posters");
              return onB.size() == 3 && onB == canvasLines(a, "Posters");
          }));
    underLine(a, [&](const LibraryStore& s) {
        s.updateItems({one->id}, livePatch("title", JSONValue::string("One, from A")));
    });
    underLine(a, [&](const LibraryStore& s) {
        s.updateItemsEach({two->id}, [](const LibraryItem& item) { return TagWriter::patchAddingTag(item, "blue"); });
    });
    underLine(a,
              [&](const LibraryStore& s) { s.updateItems({"link1"}, livePatch("deleted", JSONValue::boolean(true))); });
    const auto three = savePicture(a, "Three", "Posters");
    if (!three) {
        SelfTest::check("bridgelive: A saves a third picture", false);
        return;
    }
    check("a name, a tag, Trash and a new picture on A reach B",
          waitUntil([&] { return editsArrived(b, one->id, two->id, *three, a); }));
    // This mark must come after the wait above: on reading it B renames Posters to Prints, and
    // editsArrived still looks for Posters.
    writeMark("edits", "");
    const auto theirs = waitForMark("b", "edits");
    if (!theirs) {
        SelfTest::check("bridgelive: B edits", false);
        return;
    }
    // B's mark holds the id of the picture it saved, by which A looks it up on both sides.
    const std::string four = trimmed(*theirs);
    check("a star, a comment, a board's new name and a new picture on B reach A", waitUntil([&] {
              const auto twoOnA = liveItem(a, two->id);
              const auto oneOnA = liveItem(a, one->id);
              // The digest has to be there as well as equal, because two missing ones would
              // compare equal.
              const auto fourDigest = fileDigest(a, liveItem(a, four));
              return twoOnA && twoOnA->starred && twoOnA->notes.size() == 1 &&
                     liveList(a).folders == std::vector<std::string>{"Prints"} && oneOnA &&
                     oneOnA->folder == "Prints" && fourDigest && fourDigest == fileDigest(b, liveItem(b, four));
          }));
    // The canvas follows the board's new name on A in a step of its own after the list's: the note
    // is moved once A's canvas under the new name holds it.
    const auto isNote = [&](const BoardCanvas::Thing& t) {
        return BoardCanvas::thingID(t) == BoardCanvas::thingID(note);
    };
    // Filled only when the canvas holds the note, which is why the search below can use its result
    // without a test. If it never comes, nothing is moved and the next check fails, as no note
    // stands at 400.
    std::optional<BoardCanvas> prints;
    waitUntil([&] {
        const BoardCanvas::Read read = BoardCanvas::readFile(a, "Prints");
        if (read.kind == BoardCanvas::Read::Kind::canvas &&
            std::any_of(read.document->things.begin(), read.document->things.end(), isNote))
            prints = *read.document;
        return prints.has_value();
    });
    if (prints) {
        BoardCanvas::moveThing(*std::find_if(prints->things.begin(), prints->things.end(), isNote), 100, 0);
        // The rest of the document goes back in with the things, so the save keeps what was read
        // beside them.
        quietly([&] { BoardCanvas::save(a, "Prints", prints->things, prints->rest, {}, std::nullopt); });
    }
    check("the canvas follows the rename, and a note moved on A moves on B", waitUntil([&] {
              const auto onB = canvasLines(b, "Prints");
              return onB == canvasLines(a, "Prints") && hasNoteAt400(onB, note);
          }));

    // --- concurrent edits, Delete forever, pause and bulk changes ---
    const double moment = wallSeconds() + 8;
    // Eight seconds leave B, which polls twice a second, time to read the mark. Both sides then
    // sleep to the same wall-clock moment, so how close their edits fall depends on their clocks
    // agreeing.
    writeMark("same", momentText(moment));
    sleepSeconds(moment - wallSeconds());
    underLine(a, [&](const LibraryStore& s) {
        s.updateItems({three->id}, livePatch("title", JSONValue::string("Three, from A")));
    });
    const auto settled = waitUntil([&] { return sameNameSettled(a, three->id, b); });
    // Read after the wait so the line shows the title that stands on A, or "?" when the item is
    // missing.
    const auto threeNow = liveItem(a, three->id);
    check("one name edited on both at once ends the same on both (" + (threeNow ? threeNow->title : "?") + ")",
          settled);

    // The link has been in the Trash since the earlier step; this takes it off the list.
    underLine(a, [](const LibraryStore& s) { s.removeItems({"link1"}); });
    check("Delete forever on A deletes it on B", waitUntil([&] { return linkGone(b); }));

    writeMark("pause", "");
    if (!waitForMark("b", "paused")) {
        SelfTest::check("bridgelive: B pauses", false);
        return;
    }
    // B stays paused for 60 seconds after its mark, so a look at 45 falls inside the pause.
    // Shortening B's sleep or lengthening this one would break the check.
    sleepSeconds(45);
    auto fourOnA = liveItem(a, four);
    // A picture that is missing on A also counts as held, since the new title has not come
    // through.
    const bool held = !fourOnA || fourOnA->title != "Four, held";
    const auto resumed = waitUntil([&] {
        const auto now = liveItem(a, four);
        return now && now->title == "Four, held";
    });
    // A change that slipped through during the pause fails the line even if the title is there
    // later. The time shown counts from the look at 45 seconds.
    check("Pause holds B's change for 45 s, and Resume sends it", held ? resumed : std::nullopt);

    addManyLinks(a);
    std::vector<std::string> manyIds;
    for (int n = 0; n < 60; ++n) manyIds.push_back("many" + std::to_string(n));
    check("60 new links on A reach B", waitUntil([&] {
              return std::all_of(manyIds.begin(), manyIds.end(), [&](const std::string& id) { return hasItem(id, b); });
          }));

    // One call moves all 60, so the bridge meets them as one bulk change.
    underLine(a, [&](const LibraryStore& s) {
        s.updateItems(std::set<std::string>(manyIds.begin(), manyIds.end()),
                      livePatch("deleted", JSONValue::boolean(true)));
    });
    // Kept outside the wait so that the line below can show the last count seen, even when it
    // never reached 60.
    std::int64_t holding = 0;
    waitUntil([&] {
        holding = bridge->facts().holding;
        return holding == 60;
    });
    sleepSeconds(30);
    const bool kept =
        std::all_of(manyIds.begin(), manyIds.end(), [&](const std::string& id) { return itemOutOfTrash(id, b); });
    SelfTest::check(liveFormat("bridgelive: 60 moved to Trash at once on A are held (%lld), and B keeps them for 30 s",
                               static_cast<long long>(holding)),
                    holding == 60 && kept);
    // Only after the 30 seconds, since B's Trash must stay without them until A agrees to send.
    bridge->sendHeld();
    check("once sent, the 60 reach B's Trash", waitUntil([&] { return allInTrash(manyIds, b); }));

    // --- closing steps ---
    const fs::path old = work / "c" / "Old library";
    makeEmptyLibrary(old);
    // The same bytes as One go into the old library under another title, so adding that library
    // should bring in Five alone. That is why the count must be 1.
    const std::string oneBytes = readFile(a / "files" / one->file).value_or("");
    quietly([&] { Importer(old).saveMediaData(oneBytes, "One again", "", ".png", std::nullopt); });
    savePicture(old, "Five", std::nullopt);
    const std::size_t added = bridge->addExisting(old);
    // Waited for even when the count is wrong, but it passes the line only together with a count
    // of 1.
    const auto fiveOnBoth = waitUntil([&] { return oneFiveOnEach(a, b); });
    check(liveFormat("Add my existing library adds %zu new picture, once, on both", added),
          added == 1 ? fiveOnBoth : std::nullopt);

    writeMark("compare", "");
    // The answer is not needed: if B never settles, the wait logs it and the comparison is still
    // made.
    waitForMark("b", "settled");
    const auto same = waitUntil([&] { return sameLibraries(a, b); });
    check(
        liveFormat("both libraries end the same: %zu items, none twice, every picture there", liveList(a).items.size()),
        same);

    // Both sides have made changes of their own by now, so an empty journal is one that could not be
    // read: it would pass the test below without proving anything, and fails it instead.
    const auto journalA = JournalReplay::readJournal(a);
    const auto journalB = JournalReplay::readJournal(b);
    const std::string& mac = bridge->identity().mac;
    // A's journal may hold only A's changes and B's none of them. A change of A's that B wrote
    // down again as A's would show in the second test, and a change of B's in A's journal in the
    // first.
    SelfTest::check(liveFormat("bridgelive: neither library records the other's changes again (%zu and %zu records)",
                               journalA.size(), journalB.size()),
                    !journalA.empty() && !journalB.empty() && allByMac(journalA, mac) && noneByMac(journalB, mac));

    // Must come before the "leave" mark, because B's leaving empties the list that is checked here
    // for one other machine.
    check("A lists B, which saw A's last change", waitUntil([&] {
              const SyncFacts facts = bridge->facts();
              return facts.others.size() == 1 && facts.others[0].sawLatest && facts.waiting == 0;
          }));
    writeMark("leave", "");
    check("Leave sync on B takes it off A's list", waitUntil([&] { return bridge->facts().others.empty(); }));

    bridge->stop();
    // Lets B end, which has been waiting for this since it left.
    writeMark("done", "");
    log("the test's cloud folder, to delete when done: " + place.string());
    log("its libraries: " + work.string());
}

// B follows A's marks: it joins, edits, pauses and leaves when told, and prints few lines of its
// own because A reads the results from B's library. Every early return leaves out the marks after
// it, which A then misses.
void BridgeLive::checklistB() const {
    const auto on = waitForMark("a", "on");
    if (!on) {
        SelfTest::check("bridgelive: A turns sync on", false);
        return;
    }
    const auto lines = markLines(*on);
    const std::string library = lines.empty() ? "" : lines.front();
    // Timed here because listedInCloud gives back the entry it found and not how long that took.
    const double listing = monotonicSeconds();
    const auto found = listedInCloud(library, 240);
    check("Join lists A's library", found ? std::optional(monotonicSeconds() - listing) : std::nullopt);
    auto bridge = joinInto(found);
    if (!bridge) {
        SelfTest::check("bridgelive: Join", false);
        return;
    }
    const fs::path b = bridge->root();
    // A reads B's library at this path, so the mark is written only once the join has given a
    // root.
    writeMark("joined", b.string());

    // Only a give-up at "on" fails a line: a later one is logged by the wait and ends B's script, and
    // A's own wait for B's next mark fails on A's side.
    if (!waitForMark("a", "edits")) return;
    // B was not told A's ids, so it finds pictures by title; Two still has the title it was saved
    // with, while One has been renamed.
    const auto two = liveTitled(b, "Two");
    if (!two) {
        SelfTest::check("bridgelive: B has Two", false);
        return;
    }
    underLine(b,
              [&](const LibraryStore& s) { s.updateItems({two->id}, livePatch("starred", JSONValue::boolean(true))); });
    // Taken once outside the edit, so the comment's time does not depend on when the patch is
    // built.
    const auto now = wallMillis();
    underLine(b, [&](const LibraryStore& s) {
        s.updateItemsEach({two->id}, [&](const LibraryItem& item) { return patchAddingNote(item, "From B", now); });
    });
    // The new name is the first argument and the old one the second: Posters becomes Prints, as A
    // expects.
    underLine(b, [](const LibraryStore& s) { s.renameBoard("Prints", "Posters", true); });
    const auto four = savePicture(b, "Four", std::nullopt);
    if (!four) {
        SelfTest::check("bridgelive: B saves a picture", false);
        return;
    }
    // Written after all four edits, with the new picture's id as its text.
    writeMark("edits", four->id);

    const auto sameMark = waitForMark("a", "same");
    if (!sameMark) return;
    // A mark that is not the number alone ends B's script without a line; A then waits for
    // "same-done" in vain and fails there.
    const auto moment = momentOf(*sameMark);
    if (!moment) return;
    // A moment far ahead is not waited for longer than a mark would be.
    sleepSeconds(std::min(*moment - wallSeconds(), markLimit));
    // The mark says whether B made its edit, so A's check cannot pass on A's edit alone.
    int edited = 0;
    // Looked up by its old title. When it is not found, or the update changes nothing, `edited`
    // stays 0 and the mark is empty, which A does not accept.
    if (const auto three = liveTitled(b, "Three"))
        underLine(b, [&](const LibraryStore& s) {
            edited = s.updateItems({three->id}, livePatch("title", JSONValue::string("Three, from B")));
        });
    writeMark("same-done", edited > 0 ? "edited" : "");

    if (!waitForMark("a", "pause")) return;
    // The pause comes before the edit and the mark after it, so by the time A starts counting the
    // change is already made and held.
    bridge->setPaused(true);
    underLine(b, [&](const LibraryStore& s) {
        s.updateItems({four->id}, livePatch("title", JSONValue::string("Four, held")));
    });
    writeMark("paused", "");
    // A looks 45 seconds after reading the mark; the remaining 15 take up its polling delay.
    sleepSeconds(60);
    bridge->setPaused(false);

    if (!waitForMark("a", "compare")) return;
    // B makes no edits after this mark, so A can compare two libraries that only have syncing left
    // to do.
    writeMark("settled", "");
    if (!waitForMark("a", "leave")) return;
    // A sees this as its list of others becoming empty.
    bridge->leave();
    // B's checklist is over by now: a "done" that never comes is A's to fail, so B logs the give-up
    // and ends as it would have.
    waitForMark("a", "done");
    log("done");
}

} // namespace roza::SelfTest
