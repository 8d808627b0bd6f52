#include "UI/Search/SearchFieldFace.h"

#include "UI/Search/plain/SearchRow.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/QtApp.h"

namespace roza {
namespace {

TEST(SearchClearStyle, AGivenHoverDecidesElseThePointer) {
    struct Case {
        std::optional<bool> hovered;
        bool pointer;
        const ColourToken* ink;
    };
    const Case cases[] = {
        {std::nullopt, false, &Colours::secondaryInk},
        {std::nullopt, true, &Colours::primaryInk},
        {true, false, &Colours::primaryInk},
        {false, true, &Colours::secondaryInk},
    };
    for (const Case& c : cases) EXPECT_EQ(&SearchClearStyle{c.hovered}.ink(c.pointer), c.ink);
}

TEST(SearchFieldFace, ThePlainFieldShowsItsClearOnlyWithWords) {
    qtApp();
    QImage image(300, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QRectF face(12, 4, 216, 32);
    EXPECT_TRUE(SearchFieldFace::paintPlain(painter, face, {}, {}).isEmpty());
    const QRectF cross = SearchFieldFace::paintPlain(painter, face, QStringLiteral("poster"), {false});
    // The button's 16-point frame ends the face, centred on its height.
    EXPECT_EQ(cross, QRectF(face.right() - 16, face.center().y() - 8, 16, 16));
}

// The cross is 12 points, centred in its 16-point frame; a click counts on the circle 2 points larger
// than the frame on every side (radius 10 about its centre), so the frame's own corners miss it.
TEST(SearchClearStyle, TheCrossSitsCentredInItsFrameAndTakesClicksOnACircle) {
    qtApp();
    const QRectF frame(20, 10, 16, 16);
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        SearchClearStyle{false}.paint(painter, frame, false);
    }
    QRect inked;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) inked |= QRect(x, y, 1, 1);
    EXPECT_TRUE(QRect(22, 12, 12, 12).contains(inked)) << inked.x() << "," << inked.y() << " " << inked.width();
    EXPECT_GT(inked.width(), 9);
    EXPECT_NEAR(QRectF(inked).center().x(), frame.center().x(), 0.5);
    EXPECT_NEAR(QRectF(inked).center().y(), frame.center().y(), 0.5);
    const QPointF centre = frame.center();
    EXPECT_TRUE(SearchClearStyle::hits(frame, centre + QPointF(9.9, 0)));
    EXPECT_TRUE(SearchClearStyle::hits(frame, centre + QPointF(0, -10)));
    EXPECT_FALSE(SearchClearStyle::hits(frame, centre + QPointF(10.1, 0)));
    EXPECT_FALSE(SearchClearStyle::hits(frame, frame.topLeft()));
    EXPECT_FALSE(SearchClearStyle::hits(frame, frame.bottomRight()));
}

std::vector<SearchChipView> threeChips() {
    std::vector<SearchChipView> chips;
    for (SearchChip chip : {SearchChip::colour("red"), SearchChip::ofKind("image"), SearchChip::date("week")}) {
        SearchChipView view;
        view.chip = chip;
        chips.push_back(view);
    }
    return chips;
}

// The three chips give way as the field narrows (the field's width less its 12-point sides): no chip
// ever grows, visible chips end before the words, and with every chip out of sight the words keep
// their typing room.
TEST(SearchFieldFace, ChipsGiveWayAsTheFieldNarrows) {
    qtApp();
    const auto chips = threeChips();
    std::vector<double> before(chips.size(), 1e9);
    for (double fieldWidth : {380.0, 300.0, 276.0, 140.0, 112.0}) {
        const QRectF face(12, 0, fieldWidth - 24, 32);
        const auto places = SearchFieldFace::placeChips(face, chips);
        ASSERT_EQ(places.chips.size(), chips.size());
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const double width = places.hidden[i] ? 0 : places.chips[i].width();
            EXPECT_LE(width, before[i]) << fieldWidth << " chip " << i;
            before[i] = width;
            EXPECT_GE(places.chips[i].width(), SearchRow::chipBareWidth) << fieldWidth << " chip " << i;
            if (!places.hidden[i]) {
                EXPECT_LE(places.chips[i].right() + SearchRow::spacing, places.words.left() + 0.01) << fieldWidth;
                EXPECT_GE(places.chips[i].top(), face.top()); // in the row, not below it
            } else {
                // Placed below, out of sight: its centre one chip height under the row.
                EXPECT_DOUBLE_EQ(places.chips[i].center().y(), face.bottom() + SearchChipView::height);
            }
        }
        EXPECT_LE(places.words.right(), face.right() + 0.01) << fieldWidth;
    }
    // At the widest every chip shows; at the narrowest none does, and the words keep their room.
    const auto wide = SearchFieldFace::placeChips(QRectF(12, 0, 380 - 24, 32), chips);
    EXPECT_EQ(wide.hidden, (std::vector<bool>{false, false, false}));
    const auto narrow = SearchFieldFace::placeChips(QRectF(12, 0, 112 - 24, 32), chips);
    EXPECT_EQ(narrow.hidden, (std::vector<bool>{true, true, true}));
    EXPECT_GE(narrow.words.width(), SearchRow::typingRoom);
}

} // namespace
} // namespace roza
