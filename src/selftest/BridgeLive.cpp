#include "selftest/BridgeLive.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "intake/Importer.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/NameIds.h"
#include "library/PanelEdits.h"
#include "library/SyncIdentity.h"
#include "library/TagWriter.h"
#include "selftest/Fixtures.h"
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

constexpr const char* kLinkAddress = "https://example.com/";

void sleepSeconds(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

Manifest listOf(const fs::path& library) {
    return Manifest::parse(readFile(library / LibraryStore::kListName).value_or(""));
}

std::optional<LibraryItem> itemOf(const fs::path& library, const std::string& id) {
    for (const LibraryItem& item : listOf(library).items)
        if (item.id == id) return item;
    return std::nullopt;
}

std::optional<LibraryItem> titled(const fs::path& library, const std::string& title) {
    for (const LibraryItem& item : listOf(library).items)
        if (item.title == title) return item;
    return std::nullopt;
}

// The SHA-256 of the item's stored file; none without a file name or when it cannot be read.
std::optional<std::string> fileDigest(const fs::path& library, const std::optional<LibraryItem>& item) {
    if (!item || item->file.empty()) return std::nullopt;
    auto bytes = readFile(library / "files" / item->file);
    return bytes ? std::optional(sha256Hex(*bytes)) : std::nullopt;
}

JSONValue patchOf(std::string_view key, JSONValue value) {
    JSONObject patch;
    patch.set(std::string(key), std::move(value));
    return JSONValue::object(std::move(patch));
}

// A store change made under the library line; its failure is dropped, the checks show its effect.
template <class Change> void underLine(const fs::path& library, Change&& change) {
    dropFailure([&] {
        LibraryLine::Guard line(library);
        change(LibraryStore(library));
    });
}

// A text picture of the title, the side and a random word, so no two saves are the same bytes.
std::optional<LibraryItem> savePicture(const fs::path& library, const std::string& title, const std::string& role,
                                       const std::optional<std::string>& board) {
    std::string word = uuidString().substr(0, 8);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
    auto picture = makeTextPicture({title, role, word});
    if (!picture) return std::nullopt;
    try {
        return Importer(library).saveMediaData(*picture, title, "", ".png", board).item;
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
    dropFailure([&] {
        LibraryLine::Guard line(library);
        const LibraryStore store(library);
        Manifest manifest = store.readManifest(true);
        for (const LibraryItem& link : links) manifest.items.push_back(link);
        store.save(manifest);
    });
}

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
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// The number alone, or none: no blank or line end around it, finite.
std::optional<double> momentOf(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::unique_ptr<SyncBridge> quiet(std::unique_ptr<SyncBridge> bridge) {
    if (!bridge) return bridge;
    // No window to reload; a pass's facts go nowhere.
    bridge->reloadLibrary = [] {};
    bridge->run([](const SyncFacts&) {});
    return bridge;
}

} // namespace

void BridgeLive::log(std::string_view text) const { liveLog("bridge", role, text); }

void BridgeLive::writeMark(std::string_view name, std::string_view text) const {
    const fs::path marks = work / "marks";
    const std::string markName = role + "-" + std::string(name);
    const fs::path part = marks / ("." + markName + ".part");
    std::error_code ignored;
    if (FILE* file = std::fopen(part.c_str(), "wb")) {
        const bool whole = std::fwrite(text.data(), 1, text.size(), file) == text.size();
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
        if (auto text = readMark(side, name)) return text;
        sleepSeconds(0.5);
    }
    log("gave up waiting for " + std::string(side) + " at " + std::string(name));
    return std::nullopt;
}

void BridgeLive::check(std::string_view label, std::optional<double> seconds) {
    std::string line = "bridgelive: " + std::string(label);
    if (seconds) line += liveFormat(" (%.1f s)", *seconds);
    SelfTest::check(line, seconds.has_value());
    std::fflush(stdout);
}

std::optional<double> BridgeLive::waitUntil(const std::function<bool()>& condition) const {
    const double start = monotonicSeconds();
    while (monotonicSeconds() - start < limit) {
        if (condition()) return monotonicSeconds() - start;
        sleepSeconds(0.5);
    }
    return std::nullopt;
}

bool BridgeLive::sameLibraries(const Path& a, const Path& b) {
    const Manifest one = listOf(a);
    const Manifest two = listOf(b);
    auto ids = [](const Manifest& m) {
        std::set<std::string> out;
        for (const LibraryItem& item : m.items) out.insert(item.id);
        return out;
    };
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
        if (x.title != y->title || x.starred != y->starred || x.deleted != y->deleted || x.folder != y->folder ||
            x.tags != y->tags || x.hash != y->hash || x.url != y->url || x.notes.size() != y->notes.size())
            return false;
        for (std::size_t n = 0; n < x.notes.size(); ++n)
            if (!x.notes[n].equals(y->notes[n])) return false;
        if (fileDigest(a, x) != fileDigest(b, *y)) return false;
    }
    return true;
}

void BridgeLive::checklistA() const {
    const fs::path a = work / "a" / "Bridge test";
    std::error_code ignored;
    fs::create_directories(a / "files", ignored);
    fs::create_directories(a / "thumbs", ignored);
    underLine(a, [](const LibraryStore& store) { store.writeManifest(Manifest::empty(), true); });
    try {
        LibraryLine::Guard line(a);
        NameIds::refresh(a);
    } catch (const std::exception&) {
        SelfTest::check("bridgelive: A writes its library's id catalogue", false);
        return;
    }

    // --- the library, then sync turned on ---
    const auto one = savePicture(a, "One", role, std::nullopt);
    const auto two = one ? savePicture(a, "Two", role, std::nullopt) : std::nullopt;
    if (!one || !two) {
        SelfTest::check("bridgelive: A saves two pictures", false);
        return;
    }
    const LibraryStore store(a);
    dropFailure([&] { store.addBoard(true, "Posters", std::nullopt); });
    underLine(
        a, [&](const LibraryStore& s) { s.updateItems({one->id}, patchOf("folder", JSONValue::string("Posters"))); });
    underLine(a, [&](const LibraryStore& s) {
        s.updateItemsEach({two->id}, [](const LibraryItem& item) { return TagWriter::patchAddingTag(item, "red"); });
    });
    addLinks(a, {linkItem("link1", "A link", 3, kLinkAddress)});

    log("turning sync on through " + place.string());
    std::unique_ptr<SyncBridge> bridge;
    try {
        if (SyncIdentity::ofLibrary(a, true)) bridge = quiet(SyncBridge::turnOn(a, cloud, place));
    } catch (const std::exception&) {
    }
    if (!bridge) {
        SelfTest::check("bridgelive: Turn on sync", false);
        return;
    }
    writeMark("on", bridge->identity().library + "\n" + a.string());
    check("Turn on sync uploads the snapshot and both pictures", waitUntil([&] { return !bridge->facts().upload; }));

    const auto joined = waitForMark("b", "joined");
    if (!joined) {
        SelfTest::check("bridgelive: B joins", false);
        return;
    }
    const fs::path b = *joined;

    // --- the join and edits both ways ---
    check("Join brings every item, board, tag and picture, byte for byte", waitUntil([&] {
              const Manifest onB = listOf(b);
              std::set<std::string> ids;
              for (const LibraryItem& item : onB.items) ids.insert(item.id);
              return ids == std::set<std::string>{one->id, two->id, "link1"} &&
                     fileDigest(b, itemOf(b, one->id)) == fileDigest(a, one) &&
                     fileDigest(b, itemOf(b, two->id)) == fileDigest(a, two) &&
                     onB.folders == std::vector<std::string>{"Posters"} && onB.tags == std::vector<std::string>{"red"};
          }));
    underLine(a, [&](const LibraryStore& s) {
        s.updateItems({one->id}, patchOf("title", JSONValue::string("One, from A")));
    });
    underLine(a, [&](const LibraryStore& s) {
        s.updateItemsEach({two->id}, [](const LibraryItem& item) { return TagWriter::patchAddingTag(item, "blue"); });
    });
    underLine(a,
              [&](const LibraryStore& s) { s.updateItems({"link1"}, patchOf("deleted", JSONValue::boolean(true))); });
    const auto three = savePicture(a, "Three", role, "Posters");
    if (!three) {
        SelfTest::check("bridgelive: A saves a third picture", false);
        return;
    }
    check("a name, a tag, Trash and a new picture on A reach B", waitUntil([&] {
              const auto oneOnB = itemOf(b, one->id);
              const auto twoOnB = itemOf(b, two->id);
              const auto linkOnB = itemOf(b, "link1");
              const auto threeOnB = itemOf(b, three->id);
              return oneOnB && oneOnB->title == "One, from A" && twoOnB &&
                     std::count(twoOnB->tags.begin(), twoOnB->tags.end(), "blue") > 0 && linkOnB && linkOnB->deleted &&
                     fileDigest(b, threeOnB) == fileDigest(a, three) && threeOnB && threeOnB->folder == "Posters";
          }));
    writeMark("edits", "");
    const auto theirs = waitForMark("b", "edits");
    if (!theirs) {
        SelfTest::check("bridgelive: B edits", false);
        return;
    }
    const std::string four = trimmed(*theirs);
    check("a star, a comment, a board's new name and a new picture on B reach A", waitUntil([&] {
              const auto twoOnA = itemOf(a, two->id);
              const auto oneOnA = itemOf(a, one->id);
              const auto fourDigest = fileDigest(a, itemOf(a, four));
              return twoOnA && twoOnA->starred && twoOnA->notes.size() == 1 &&
                     listOf(a).folders == std::vector<std::string>{"Prints"} && oneOnA && oneOnA->folder == "Prints" &&
                     fourDigest && fourDigest == fileDigest(b, itemOf(b, four));
          }));

    // --- concurrent edits, Delete forever, pause and bulk changes ---
    const double moment = wallSeconds() + 8;
    writeMark("same", momentText(moment));
    sleepSeconds(moment - wallSeconds());
    underLine(a, [&](const LibraryStore& s) {
        s.updateItems({three->id}, patchOf("title", JSONValue::string("Three, from A")));
    });
    const auto settled = waitUntil([&] {
        const auto mine = itemOf(a, three->id);
        const auto other = itemOf(b, three->id);
        return mine && other && mine->title == other->title &&
               (mine->title == "Three, from A" || mine->title == "Three, from B") && readMark("b", "same-done");
    });
    const auto threeNow = itemOf(a, three->id);
    check("one name edited on both at once ends the same on both (" + (threeNow ? threeNow->title : "?") + ")",
          settled);

    underLine(a, [](const LibraryStore& s) { s.removeItems({"link1"}); });
    check("Delete forever on A deletes it on B", waitUntil([&] { return !itemOf(b, "link1"); }));

    writeMark("pause", "");
    if (!waitForMark("b", "paused")) {
        SelfTest::check("bridgelive: B pauses", false);
        return;
    }
    sleepSeconds(45);
    auto fourOnA = itemOf(a, four);
    const bool held = !fourOnA || fourOnA->title != "Four, held";
    const auto resumed = waitUntil([&] {
        const auto now = itemOf(a, four);
        return now && now->title == "Four, held";
    });
    check("Pause holds B's change for 45 s, and Resume sends it", held ? resumed : std::nullopt);

    std::vector<LibraryItem> many;
    std::set<std::string> manyIds;
    for (int n = 0; n < 60; ++n) {
        many.push_back(linkItem("many" + std::to_string(n), "Many " + std::to_string(n), n + 10,
                                std::string(kLinkAddress) + "many/" + std::to_string(n)));
        manyIds.insert(many.back().id);
    }
    addLinks(a, many);
    check("60 new links on A reach B", waitUntil([&] {
              const Manifest onB = listOf(b);
              std::set<std::string> there;
              for (const LibraryItem& item : onB.items) there.insert(item.id);
              return std::includes(there.begin(), there.end(), manyIds.begin(), manyIds.end());
          }));

    underLine(a, [&](const LibraryStore& s) { s.updateItems(manyIds, patchOf("deleted", JSONValue::boolean(true))); });
    std::int64_t holding = 0;
    waitUntil([&] {
        holding = bridge->facts().holding;
        return holding == 60;
    });
    sleepSeconds(30);
    const bool kept = std::all_of(manyIds.begin(), manyIds.end(), [&](const std::string& id) {
        const auto item = itemOf(b, id);
        return item && !item->deleted;
    });
    SelfTest::check(liveFormat("bridgelive: 60 moved to Trash at once on A are held (%lld), and B keeps them for 30 s",
                               static_cast<long long>(holding)),
                    holding == 60 && kept);
    bridge->sendHeld();
    check("once sent, the 60 reach B's Trash", waitUntil([&] {
              return std::all_of(manyIds.begin(), manyIds.end(), [&](const std::string& id) {
                  const auto item = itemOf(b, id);
                  return item && item->deleted;
              });
          }));

    // --- closing steps ---
    const fs::path old = work / "c" / "Old library";
    fs::create_directories(old / "files", ignored);
    fs::create_directories(old / "thumbs", ignored);
    dropFailure([&] { LibraryStore(old).save(Manifest::empty()); });
    const std::string oneBytes = readFile(a / "files" / one->file).value_or("");
    dropFailure([&] { Importer(old).saveMediaData(oneBytes, "One again", "", ".png", std::nullopt); });
    savePicture(old, "Five", role, std::nullopt);
    const std::size_t added = bridge->addExisting(old);
    auto oneFive = [](const fs::path& library) {
        const Manifest m = listOf(library);
        return std::count_if(m.items.begin(), m.items.end(), [](const LibraryItem& i) { return i.title == "Five"; }) ==
               1;
    };
    const auto fiveOnBoth = waitUntil([&] { return oneFive(a) && oneFive(b); });
    check(liveFormat("Add my existing library adds %zu new picture, once, on both", added),
          added == 1 ? fiveOnBoth : std::nullopt);

    writeMark("compare", "");
    waitForMark("b", "settled");
    const auto same = waitUntil([&] { return sameLibraries(a, b); });
    check(liveFormat("both libraries end the same: %zu items, none twice, every picture there", listOf(a).items.size()),
          same);

    const auto journalA = JournalReplay::readJournal(a);
    const auto journalB = JournalReplay::readJournal(b);
    const std::string& mac = bridge->identity().mac;
    SelfTest::check(liveFormat("bridgelive: neither library records the other's changes again (%zu and %zu records)",
                               journalA.size(), journalB.size()),
                    !journalA.empty() && !journalB.empty() && allByMac(journalA, mac) && noneByMac(journalB, mac));

    check("A lists B, which saw A's last change", waitUntil([&] {
              const SyncFacts facts = bridge->facts();
              return facts.others.size() == 1 && facts.others[0].sawLatest && facts.waiting == 0;
          }));
    writeMark("leave", "");
    check("Leave sync on B takes it off A's list", waitUntil([&] { return bridge->facts().others.empty(); }));

    bridge->stop();
    writeMark("done", "");
    log("the test's cloud folder, to delete when done: " + place.string());
    log("its libraries: " + work.string());
}

void BridgeLive::checklistB() const {
    // A give-up after "on" ends B's script with a failed line, so the run never ends quietly at 0.
    auto waitForA = [&](std::string_view name) {
        auto text = waitForMark("a", name);
        if (!text) SelfTest::check("bridgelive: B gets A's mark " + std::string(name), false);
        return text;
    };
    const auto on = waitForMark("a", "on");
    if (!on) {
        SelfTest::check("bridgelive: A turns sync on", false);
        return;
    }
    // The first line that is not empty; a carriage return stays part of its line.
    std::string library;
    for (std::size_t at = 0; at <= on->size() && library.empty();) {
        const std::size_t end = std::min(on->find('\n', at), on->size());
        library = on->substr(at, end - at);
        at = end + 1;
    }
    std::optional<SyncBridge::Found> found;
    check("Join lists A's library", waitUntil([&] {
              for (const SyncBridge::Found& entry : SyncBridge::findSyncedLibraries({{cloud, place}}))
                  if (entry.library == library) {
                      found = entry;
                      return true;
                  }
              return false;
          }));
    std::error_code ignored;
    fs::create_directories(work / "b", ignored);
    std::unique_ptr<SyncBridge> bridge;
    try {
        if (found) bridge = quiet(SyncBridge::join(*found, work / "b"));
    } catch (const std::exception&) {
    }
    if (!bridge) {
        SelfTest::check("bridgelive: Join", false);
        return;
    }
    const fs::path b = bridge->root();
    writeMark("joined", b.string());

    if (!waitForA("edits")) return;
    const auto two = titled(b, "Two");
    if (!two) {
        SelfTest::check("bridgelive: B has Two", false);
        return;
    }
    underLine(b,
              [&](const LibraryStore& s) { s.updateItems({two->id}, patchOf("starred", JSONValue::boolean(true))); });
    const auto now = wallMillis();
    underLine(b, [&](const LibraryStore& s) {
        s.updateItemsEach({two->id}, [&](const LibraryItem& item) { return patchAddingNote(item, "From B", now); });
    });
    underLine(b, [](const LibraryStore& s) { s.renameBoard("Prints", "Posters", true); });
    const auto four = savePicture(b, "Four", role, std::nullopt);
    if (!four) {
        SelfTest::check("bridgelive: B saves a picture", false);
        return;
    }
    writeMark("edits", four->id);

    const auto sameMark = waitForA("same");
    if (!sameMark) return;
    const auto moment = momentOf(*sameMark);
    if (!moment) {
        SelfTest::check("bridgelive: A's mark same holds a moment", false);
        return;
    }
    // A moment far ahead is not waited for longer than a mark would be.
    sleepSeconds(std::min(*moment - wallSeconds(), markLimit));
    if (const auto three = titled(b, "Three"))
        underLine(b, [&](const LibraryStore& s) {
            s.updateItems({three->id}, patchOf("title", JSONValue::string("Three, from B")));
        });
    writeMark("same-done", "");

    if (!waitForA("pause")) return;
    bridge->setPaused(true);
    underLine(b, [&](const LibraryStore& s) {
        s.updateItems({four->id}, patchOf("title", JSONValue::string("Four, held")));
    });
    writeMark("paused", "");
    sleepSeconds(60);
    bridge->setPaused(false);

    if (!waitForA("compare")) return;
    writeMark("settled", "");
    if (!waitForA("leave")) return;
    bridge->leave();
    waitForA("done");
    log("done");
}

} // namespace roza::SelfTest
