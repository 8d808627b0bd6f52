/*
 * Drives a SettingsGlide over five stacked rows by giving it pointer heights directly, then checks
 * which row is lit, where the highlight stands and how opaque it is. Slides and fades are read
 * after stepping FrameClock. Gap clicks come back through the glide's callback, which collects row
 * ids in `tapped`.
 */
#include "support/KitClock.h"

#include "UI/Settings/SettingsRail.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace roza {
namespace {

class SettingsGlideTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        glide = std::make_unique<SettingsGlide>([this](const std::string& id) { tapped.push_back(id); });
        auto* list = new QVBoxLayout(glide.get());
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(4);
        for (const char* id : {"general", "capture", "ai", "library", "account"}) {
            auto* row = new QWidget(glide.get());
            row->setFixedHeight(36);
            list->addWidget(row);
            glide->addRow(id, row);
        }
        // Five 36-point rows and four 4-point gaps make 196, so the rows start at 0, 40, 80, 120
        // and 160, the positions the tests count on.
        glide->resize(184, 5 * 36 + 4 * 4);
        glide->show();
        // Places the rows at once, without waiting for the event loop, as the tests go by their
        // positions straight away.
        glide->layout()->activate();
    }

    std::unique_ptr<SettingsGlide> glide;
    std::vector<std::string> tapped;
};

TEST_F(SettingsGlideTest, EnteringShowsTheRowUnderThePointerWithoutSliding) {
    glide->pointerAt(90); // the AI row
    EXPECT_EQ(glide->lit(), "ai");
    EXPECT_DOUBLE_EQ(glide->highlightFrame().top(), 80);
    FrameClock::advance(0.2);
    EXPECT_DOUBLE_EQ(glide->highlightOpacity(), 1);
}

TEST_F(SettingsGlideTest, MovingGlidesToTheNextRowAndLeavingFadesInPlace) {
    glide->pointerAt(10);
    FrameClock::advance(0.2);
    glide->pointerAt(130); // the Library row
    FrameClock::advance(0.04);
    const double midway = glide->highlightFrame().top();
    // The slide runs from General's top at 0 to Library's at 120, so strict bounds rule out both a
    // jump and a standstill.
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 120);
    FrameClock::advance(0.1);
    EXPECT_DOUBLE_EQ(glide->highlightFrame().top(), 120);
    glide->pointerLeft();
    FrameClock::advance(0.2);
    EXPECT_DOUBLE_EQ(glide->highlightOpacity(), 0);
    EXPECT_EQ(glide->lit(), "library"); // it keeps its row for the next entry
}

TEST_F(SettingsGlideTest, TheChosenRowIsNeverHighlighted) {
    glide->setUndrawn({"capture"});
    glide->pointerAt(50);
    FrameClock::advance(0.2);
    // An undrawn row still becomes the lit one; only its highlight stays hidden.
    EXPECT_EQ(glide->lit(), "capture");
    EXPECT_DOUBLE_EQ(glide->highlightOpacity(), 0);
    glide->pointerAt(90);
    FrameClock::advance(0.2);
    EXPECT_DOUBLE_EQ(glide->highlightOpacity(), 1);
}

TEST_F(SettingsGlideTest, AGapClickGoesToTheRowTheHighlightRestsOn) {
    glide->gapTap(); // the pointer has not been over the list yet
    EXPECT_TRUE(tapped.empty());
    // The middles are 58 and 98, so the choice turns at 78: 77 is 19 from Capture and 21 from AI.
    glide->pointerAt(77); // the gap between Capture (40 … 76) and AI (80 … 116): Capture's middle is nearer
    glide->gapTap();
    glide->pointerAt(79.5); // now AI's middle is nearer
    glide->gapTap();
    EXPECT_EQ(tapped, (std::vector<std::string>{"capture", "ai"}));
}

} // namespace
} // namespace roza
