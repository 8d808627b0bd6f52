// The grid's places by id follow every reading: after any sequence of readings each shown id is
// found at its first place, and nothing the grid no longer shows is found.

#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Grid/GridController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace roza;

namespace {

// Compares the controller's index, kept up over a series of readings, with one built from nothing
// over the same items.
class GridIndexTest : public ::testing::Test {
protected:
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("roza-grid-index-" + uuidString());
    Environment::StandIn data{"XDG_DATA_HOME", (home / "data").string()};
    // Unset, so a route in the environment of the test run cannot filter the items when the
    // controller attaches.
    Environment::StandIn route{"ROZA_ROUTE", std::nullopt};
    Environment::StandIn previews{"ROZA_MOTION_PREVIEWS", std::string("0")};
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        qtApp();
        std::filesystem::create_directories(home / "lib");
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
    }
    void TearDown() override {
        // The model goes before the folder that holds its preferences file. The error code keeps a
        // failed removal from throwing.
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // A reading of pictures with these ids, shown in this order (newest first).
    void show(const std::vector<std::string>& ids) {
        Manifest manifest;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            LibraryItem item;
            item.id = ids[i];
            item.kind = "image";
            // Title and file carry the place as well as the id, so items that repeat an id still
            // differ.
            item.title = ids[i] + " " + std::to_string(i);
            item.file = ids[i] + "-" + std::to_string(i) + ".jpg";
            item.width = 400;
            item.height = 300;
            // One less for each place, 100000, 99999 and so on, so newest first gives back the
            // order of the list.
            item.addedAt = 100000 - i;
            manifest.items.push_back(std::move(item));
        }
        model->setReading(LibraryReading(home / "lib", manifest, {}));
    }

    // The index as a fresh build over the shown items makes it: each id at its first place.
    static std::map<std::string, std::size_t> builtAnew(const ShownItems& items) {
        std::map<std::string, std::size_t> index;
        // emplace leaves a key that is already there alone: b, a, b, a gives b at 0 and a at 1.
        for (std::size_t i = 0; i < items.size(); ++i) index.emplace(items[i].id, i);
        return index;
    }
};

} // namespace

TEST_F(GridIndexTest, FollowsEveryReading) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> readings;
    };
    const std::vector<Case> cases = {
        {"narrowed, widened, emptied", {{"a", "b", "c", "d"}, {"b", "d"}, {"a", "b", "c", "d", "e"}, {}, {"c"}}},
        {"the same ids in another order", {{"a", "b", "c"}, {"c", "a", "b"}, {"b", "c", "a"}}},
        {"a repeated id keeps its first place", {{"a", "b"}, {"b", "a", "b", "a"}, {"a", "a", "b"}}},
        {"every id gone for one repeated", {{"a"}, {"b", "b", "b"}, {"c", "b", "c"}}},
        {"repeats leave", {{"x", "x", "y", "x"}, {"y"}, {"x", "y"}}},
    };
    for (const Case& c : cases) {
        // A new controller for each case, so no index carries over from the case before.
        GridController controller;
        show(c.readings.front());
        controller.attach(model.get());
        for (const auto& reading : c.readings) {
            // The first reading is shown a second time here, so a refresh that changes no id is
            // covered too.
            show(reading);
            controller.refresh(false);
            ASSERT_EQ(controller.items.size(), reading.size()) << c.what;
            std::map<std::string, std::size_t> found;
            // Asks for all the ids the cases use, not just those shown now, so an id that left but
            // is still indexed turns up as an extra entry. An id new to the cases has to be added
            // here as well.
            for (const char* id : {"a", "b", "c", "d", "e", "x", "y"})
                if (auto at = controller.placeOf(id)) found.emplace(id, *at);
            EXPECT_EQ(found, builtAnew(controller.items)) << c.what;
        }
    }
}
