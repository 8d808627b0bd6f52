#include "UI/Settings/plain/AIAccessLevel.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace roza;

TEST(AIAccessLevel, onlyTheBooleanTrueLetsAppsIn) {
    const fs::path file = fs::temp_directory_path() / ("roza-access-" + uuidString() + ".json");
    const struct {
        std::string prefs;
        AIAccessLevel level;
    } cases[] = {
        {"{}", AIAccessLevel::off},
        {R"({"aiAccess":false,"aiAccessSave":true})", AIAccessLevel::off},
        {R"({"aiAccessSave":true})", AIAccessLevel::off},
        {R"({"aiAccess":true,"aiAccessSave":true})", AIAccessLevel::lookAndSave},
        {R"({"aiAccess":true})", AIAccessLevel::look},
        {R"({"aiAccess":true,"aiAccessSave":false})", AIAccessLevel::look},
        {R"({"aiAccess":true,"aiAccessSave":1})", AIAccessLevel::look},
        {R"({"aiAccess":true,"aiAccessSave":"true"})", AIAccessLevel::look},
        // What the server refuses reads as Off here too.
        {R"({"aiAccess":"true","aiAccessSave":true})", AIAccessLevel::off},
        {R"({"aiAccess":1})", AIAccessLevel::off},
        {R"({"aiAccess":null})", AIAccessLevel::off},
        {R"({"aiAccess":[true]})", AIAccessLevel::off},
    };
    for (const auto& one : cases) {
        writeReplacing(file, one.prefs);
        EXPECT_EQ(aiAccessLevel(*Prefs::open(file)), one.level) << one.prefs;
    }
    fs::remove(file);
}
