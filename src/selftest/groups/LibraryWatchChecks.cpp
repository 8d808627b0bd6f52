// The "librarywatch" group: how the window's model keeps watching a library folder for saves made
// elsewhere (another computer's, through a synced folder) and copes with a list only partly written.
// Its file work runs where the runner runs; every call into the model is made on the main thread.

#include "base/Digest.h"
#include "base/MainActor.h"
#include "library/KnownLibrary.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "model/AppModel.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string listOf(int count) {
    std::string items;
    for (int k = 0; k < count; ++k) items += (k ? "," : "") + pictureItemText(k);
    return R"({"version":1,"items":[)" + items + R"(],"tags":[],"folders":[]})";
}

struct Shown {
    std::optional<std::size_t> count;
    std::optional<bool> unreadable;
    bool cut = false;     // the last list the model read was cut
    bool looking = false; // a look at the disk is under way
};

class Watch {
public:
    explicit Watch(const fs::path& folder) {
        MainActor::run([&] {
            model_ = std::make_unique<AppModel>(Prefs::open(folder / "prefs.json"));
            model_->switchLibrary(KnownLibrary{"Watch", KnownLibrary::standardised(folder), "Roza"});
        });
    }
    ~Watch() {
        MainActor::run([&] { model_.reset(); });
    }

    void look() {
        MainActor::run([&] { model_->lookAtDisk(); });
    }
    Shown shown() {
        Shown seen;
        MainActor::run([&] {
            seen.cut = model_->listWasCut();
            seen.looking = model_->lookingAtDisk();
            if (!model_->reading()) return;
            seen.count = model_->reading()->manifest().items.size();
            seen.unreadable = model_->reading()->manifest().fileUnreadable;
        });
        return seen;
    }
    // Looks at the disk until `holds` is true of what is shown, for at most a minute.
    template <class Condition> bool waitFor(Condition holds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(kPatience);
        while (Clock::now() < deadline) {
            look();
            if (holds(shown())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits, without a new look, for the look under way to end, for at most a minute.
    bool settled() {
        const auto deadline = Clock::now() + std::chrono::duration<double>(kPatience);
        while (Clock::now() < deadline) {
            if (!shown().looking) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::unique_ptr<AppModel> model_;
};

} // namespace

void libraryWatch() {
    const fs::path folder = Places::temporary() / ("roza-selftest-librarywatch-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder / "files", ignored);
    fs::create_directories(folder / "thumbs", ignored);
    const fs::path list = folder / "library.json";
    writeInPlace(list, listOf(1));

    const LibraryStore store(folder);
    check("watch: nothing changed, the same answer", store.changeStamp() == store.changeStamp());
    check("watch: looks every 5 seconds", AppModel::timings.look == std::chrono::seconds(5));

    {
        Watch watch(folder);
        const auto countIs = [](std::size_t n) { return [n](const Shown& s) { return s.count == n; }; };
        check("watch: the first reading has 1 save", watch.waitFor(countIs(1)));

        writeInPlace(list, listOf(4));
        check("watch: another Mac's saves show with no restart", watch.waitFor(countIs(4)));

        writeInPlace(list, listOf(4).substr(0, 60));
        watch.look();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // On a loaded machine the look can still be under way after the pause, and the 4 pictures
        // would show only because nothing was read yet: the check waits until the cut list was read.
        const bool cutRead = watch.waitFor([](const Shown& s) { return s.cut; });
        const Shown afterCut = watch.shown();
        check("watch: a list cut off leaves the pictures showing",
              cutRead && afterCut.count == 4u && afterCut.unreadable == false);

        const std::string five = listOf(5);
        const std::string cutAfterItems = five.substr(0, five.find(R"(],"tags")") + 8);
        const Manifest afterItems = Manifest::parse(cutAfterItems);
        check("watch: a list cut after its items keeps them all, and can't be saved over",
              afterItems.fileUnreadable && afterItems.items.size() == 5);
        const std::string cutInsideItem = five.substr(0, five.find(R"({"id":"i4")") + 20);
        check("watch: cut inside an item, the ones before it stay", Manifest::parse(cutInsideItem).items.size() == 4);
        check("watch: a file that isn't a list has none", Manifest::parse("not a list").items.empty());

        writeInPlace(list, cutAfterItems);
        check("watch: the new picture in a cut list shows", watch.waitFor(countIs(5)));

        writeInPlace(list, five);
        check("watch: and heals when the whole list lands",
              watch.waitFor([](const Shown& s) { return s.count == 5u && s.unreadable == false; }));

        watch.look();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The same: what is shown is judged once the look has ended.
        const bool lookEnded = watch.settled();
        check("watch: no change, still 5", lookEnded && watch.shown().count == 5u);
    }

    const std::string before = store.changeStamp();
    writeInPlace(folder / "thumbs" / "p0.png.grid.v1.jpg", std::string(1, '\0'));
    check("watch: a new preview counts as a change", store.changeStamp() != before);

    removeFolder(folder);
}

} // namespace roza::SelfTest
