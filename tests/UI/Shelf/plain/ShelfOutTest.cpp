/*
 * Checks what the shelf hands to the outside: the object each item becomes when dragged away, the
 * paths or address a look opens, and which menu actions each phase allows. The fixture drives a
 * real ShelfModel through takeDrop and send, and the ShelfOut functions then read their answers
 * from it. A send stays open until the test calls the stored completion, so the importing phase
 * can be inspected before the outcome arrives.
 */
#include "UI/Shelf/plain/ShelfOut.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

using Phase = ShelfModel::Phase;
using Object = ShelfOut::Object;

ShelfDrop filesDrop(std::vector<std::string> paths) {
    ShelfDrop drop;
    drop.paths = std::move(paths);
    return drop;
}

ShelfDrop webDrop(std::vector<std::string> uris, std::optional<std::string> image = std::nullopt,
                  std::optional<std::string> text = std::nullopt) {
    ShelfDrop drop;
    drop.uris = std::move(uris);
    drop.imagePath = std::move(image);
    drop.text = std::move(text);
    // A drop without an address is keyed by its types, so the text is put among them to keep drops
    // of different words from counting as repeats.
    if (drop.uris.empty()) drop.types = {"public.utf8-plain-text", text.value_or("")};
    return drop;
}

// A model whose send waits until it is told the outcome.
struct ShelfOutFixture : ::testing::Test {
    std::function<void(ShelfSend::Tally)> sendDone;
    std::unique_ptr<ShelfModel> model;
    void SetUp() override {
        ShelfModel::Services services;
        // Without a library path, send would fail at once and never reach the importing phase.
        services.library = [] { return std::optional<std::filesystem::path>("/libraries/Roza"); };
        // Only the completion is kept; the model stays in importing until a test calls it.
        services.importRun = [this](std::vector<ShelfDrop>, std::vector<ShelfSend::Range>, std::filesystem::path,
                                    std::optional<std::string>, std::function<void(std::size_t, std::size_t, bool)>,
                                    std::function<void(ShelfSend::Tally)> done) { sendDone = std::move(done); };
        services.hide = [](std::function<void()> then) { then(); };
        model = std::make_unique<ShelfModel>(std::move(services));
    }
};

TEST(ShelfOutTest, AnItemGoesOutAsItsFileElseAddressElseSavedPictureElseText) {
    struct Case {
        const char* what;
        ShelfDrop drop;
        std::optional<Object> expected;
    };
    // The order of preference shows where a drop offers two things: the address wins over the
    // saved picture, and the picture is used only when the address does not parse. Of several
    // paths, the first goes out.
    const std::vector<Case> cases = {
        {"a file", filesDrop({"/desk/a.png", "/desk/b.png"}), Object{Object::Kind::file, "/desk/a.png"}},
        {"a link", webDrop({"https://example.com/x.jpg"}, "/tmp/saved.png"),
         Object{Object::Kind::address, "https://example.com/x.jpg"}},
        {"a link that does not parse, with a saved picture", webDrop({"not an address"}, "/tmp/saved.png"),
         Object{Object::Kind::file, "/tmp/saved.png"}},
        {"text only", webDrop({}, std::nullopt, "some words"), Object{Object::Kind::text, "some words"}},
        {"nothing", webDrop({}), std::nullopt},
    };
    for (const Case& c : cases) {
        // Only the drop is filled in, so the answer cannot come from the item's name or key.
        ShelfItem item;
        item.drop = c.drop;
        EXPECT_EQ(ShelfOut::pasteboardObject(item), c.expected) << c.what;
    }
}

TEST_F(ShelfOutFixture, ADragOutCarriesTheNewestFirstWithItsPicturesFannedAtMostTwelve) {
    for (const char* name : {"/d/1.png", "/d/2.png", "/d/3.png", "/d/4.png"}) model->takeDrop(filesDrop({name}));
    // With neither address, picture nor text, this item has no object to offer.
    model->takeDrop(webDrop({}, std::nullopt, std::nullopt)); // cannot go out: skipped, still a step
    model->takeDrop(webDrop({"https://example.com/page"}));
    const ShelfOut::Travelling out = ShelfOut::travelling(*model);
    ASSERT_EQ(out.legs.size(), 5u);
    EXPECT_EQ(out.legs[0].object, (Object{Object::Kind::address, "https://example.com/page"}));
    EXPECT_EQ(out.legs[1].object.value, "/d/4.png");
    EXPECT_EQ(out.legs[4].object.value, "/d/1.png");
    std::vector<double> offsets;
    for (const auto& leg : out.legs) offsets.push_back(leg.offset);
    // Each step back from the newest adds 4 points, up to 12. The page is step 0, the skipped item
    // uses up step 1, so 4.png lies at 8, 3.png at 12, and 2.png and 1.png, at 16 and 20, are held
    // to 12.
    EXPECT_EQ(offsets, (std::vector<double>{0, 8, 12, 12, 12}));
    EXPECT_EQ(out.keys.size(), 5u);
    // Index 4 is the skipped item: the keys name only what really travels.
    EXPECT_FALSE(out.keys.count(model->staged()[4].key));

    // Nothing goes out of a shelf that is sending.
    model->send(std::nullopt);
    EXPECT_TRUE(ShelfOut::travelling(*model).legs.empty());
}

// An empty shelf can be hidden but not cleared, a staged or failed one allows both, and a sending
// one neither.
TEST_F(ShelfOutFixture, WhatTheMenuCanDoFollowsThePhase) {
    EXPECT_FALSE(ShelfOut::holdsStaged(*model));
    EXPECT_FALSE(ShelfOut::canClear(*model));
    EXPECT_TRUE(ShelfOut::canHide(*model));

    model->takeDrop(webDrop({"https://example.com/one"}));
    model->takeDrop(webDrop({"https://example.com/two"}));
    EXPECT_TRUE(ShelfOut::holdsStaged(*model));
    EXPECT_TRUE(ShelfOut::canClear(*model));
    // Links only: nothing to show in the file manager; a look opens the newest address.
    EXPECT_TRUE(ShelfOut::filePaths(*model).empty());
    EXPECT_EQ(ShelfOut::lookAddress(*model), "https://example.com/two");

    model->send(std::nullopt);
    EXPECT_EQ(model->phase(), Phase::importing);
    EXPECT_FALSE(ShelfOut::holdsStaged(*model));
    EXPECT_FALSE(ShelfOut::canClear(*model));
    EXPECT_FALSE(ShelfOut::canHide(*model));

    // Calling an empty std::function would throw, so the test stops here if the send never reached
    // the import.
    ASSERT_TRUE(sendDone);
    // One outcome for each of the two drops. As nothing was saved, the model goes straight to
    // failed, without the timed "done" moment that a partly saved send shows first.
    sendDone({{ShelfSend::Outcome::failedWith("Couldn't save that drop"),
               ShelfSend::Outcome::failedWith("Couldn't save that drop")}});
    EXPECT_EQ(model->phase(), Phase::failed);
    EXPECT_TRUE(ShelfOut::canClear(*model));
    EXPECT_TRUE(ShelfOut::canHide(*model));
}

TEST_F(ShelfOutFixture, ALookOpensTheNewestFileFirst) {
    // The two paths become two items in this order, so mid.png counts as newer than old.png.
    model->takeDrop(filesDrop({"/d/old.png", "/d/mid.png"}));
    model->takeDrop(webDrop({"https://example.com/x.jpg"}, "/tmp/saved.png"));
    model->takeDrop(webDrop({"https://example.com/y"}));
    // A web drop's saved picture counts as a file here, although dragging that same item out would
    // give its address. The last link has no file and adds nothing.
    EXPECT_EQ(ShelfOut::lookPaths(*model), (std::vector<std::string>{"/tmp/saved.png", "/d/mid.png", "/d/old.png"}));
    // The same files in shelf order, oldest first.
    EXPECT_EQ(ShelfOut::filePaths(*model), (std::vector<std::string>{"/d/old.png", "/d/mid.png", "/tmp/saved.png"}));
    EXPECT_FALSE(ShelfOut::lookAddress(*model)); // files win over the address
}

} // namespace
} // namespace roza
