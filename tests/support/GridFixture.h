/*
 * Gives each test a temporary home directory of its own and a model whose preferences live there,
 * then lets the test fill that model with made-up items. Only the items' records exist: the
 * library directory is created empty and no picture files are written. Items reach the model
 * through one hand-over, which needs the model that set-up builds.
 */
#pragma once

// A window model over an in-memory library reading, for the grid's tests.

#include "support/QtApp.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "library/LibraryReading.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace roza {

class GridFixture : public ::testing::Test {
protected:
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("roza-grid-" + uuidString());
    // Uses the path above in its initialiser, so it must stay declared after it.
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override fit{"ROZA_GRID_FIT", std::nullopt};
    Environment::Override tiles{"ROZA_GRID_TILES", std::nullopt};
    Environment::Override route{"ROZA_ROUTE", std::nullopt};
    Environment::Override previews{"ROZA_MOTION_PREVIEWS", std::string("0")};
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        qtApp();
        std::filesystem::create_directories(home / "lib");
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
    }
    void TearDown() override {
        // The model goes before the directory its preferences were opened in. The error code keeps
        // a failed removal from throwing out of the test.
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    static LibraryItem picture(const std::string& id, std::uint32_t width, std::uint32_t height,
                               std::uint64_t addedAt) {
        LibraryItem item;
        item.id = id;
        item.kind = "image";
        item.title = id;
        item.file = id + ".jpg";
        item.format = "JPG";
        item.width = width;
        item.height = height;
        item.addedAt = addedAt;
        return item;
    }
    // `count` pictures, newest first in the grid as in the list.
    void showPictures(int count) {
        std::vector<LibraryItem> items;
        // Sizes repeat every five pictures, from 1:2 to 2:1, so p0 and p5 are both 400 by 800. The
        // time added falls by one each, 100000 for p0 and 99999 for p1; past 100001 pictures it
        // would drop below zero and wrap to a huge value, breaking the order.
        const double ratios[][2] = {{400, 800}, {600, 800}, {800, 800}, {1200, 800}, {1600, 800}};
        for (int i = 0; i < count; ++i)
            items.push_back(picture("p" + std::to_string(i), std::uint32_t(ratios[i % 5][0]),
                                    std::uint32_t(ratios[i % 5][1]), std::uint64_t(100000 - i)));
        show(std::move(items));
    }
    void show(std::vector<LibraryItem> items) {
        Manifest manifest;
        manifest.items = std::move(items);
        model->setReading(LibraryReading(home / "lib", manifest, {}));
    }
};

} // namespace roza
