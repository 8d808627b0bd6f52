// The "empty" group: the empty-screen rule gives the right screen for representative places, the
// screens keep today's words and pictures, the illustration table is complete and still, the
// ease-in-out curve runs from 0 to 1, a picture covers a sensible part of its box, the pictures as
// the window draws them match the canvas, every picture is 64 points and the line stops at about
// 44 characters.

#include "desktop/RunEnd.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include "base/Files.h"
#include "selftest/Fixtures.h"

#include "kit/design/Appearance.h"
#include "kit/design/Illustration.h"
#include "UI/Empty/EmptyStateView.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

// The function-local static gives one object for the whole run. That matters because
// todaysScreens() copies it into its list, while empty() keeps its address in the buttonless list.
const EmptyScreen& inspectorScreen() {
    static const EmptyScreen screen{"inspect", "Nothing selected", "Click an item to see its details", std::nullopt};
    return screen;
}

// The screens of today's interface, in order.
const std::vector<EmptyScreen>& todaysScreens() {
    // Built on the first call and not changed afterwards, so empty() may hold pointers to the
    // elements. Each entry is a copy of the screen it is made from.
    static const std::vector<EmptyScreen> screens{
        EmptyScreen::home(),
        EmptyScreen::recent(),
        EmptyScreen::saved(),
        EmptyScreen::trash(),
        {"home", "Nothing here yet", "Save fonts or icons to see them here", std::nullopt},
        EmptyScreen::emptyBoard(),
        EmptyScreen::noMatches(),
        inspectorScreen(),
        {"chat", "Ask about your library", "Or about anything else on your mind", std::nullopt},
        {"chat-setup", "Set up chat", "Add your ChatGPT, Claude or Gemini key in Settings to start asking",
         "Open Settings"},
    };
    return screens;
}

// True when the text lacks one of the screen's needles.
bool screenMissingFrom(const EmptyScreen& screen, const std::string& text) {
    // The needles follow the spelling of the source text: key, colon, one space, value in double
    // quotes. The inspector screen gives title: "Nothing selected". The same words in single
    // quotes would count as missing.
    std::vector<std::string> needles{"title: \"" + screen.title + "\"", "subtitle: \"" + screen.line + "\"",
                                     "art: \"" + screen.art + "\""};
    // A screen without a button adds no fourth needle, so for it the text is not searched for a
    // button at all.
    if (screen.button) needles.push_back("button: \"" + *screen.button + "\"");
    for (const std::string& needle : needles)
        if (text.find(needle) == std::string::npos) return true;
    return false;
}

// With the defaults a place is asked about with no search and no filter, so each check spells out
// just what it changes. The default view is a temporary that lives until the end of the calling
// expression.
const EmptyScreen& at(const Route& route, const std::string& query = "", const LibraryViewState& view = {}) {
    return EmptyScreen::forPlace(route, query, view);
}

// Takes a plain function pointer, so a lambda passed here must capture nothing. Starting from a
// fresh view each time keeps one check's filter out of the next.
LibraryViewState viewWith(void (*set)(LibraryViewState&)) {
    LibraryViewState view;
    set(view);
    return view;
}

// n × n premultiplied RGBA bytes, cleared to nothing.
QImage blankBitmap(int n) {
    // QImage leaves new pixels uninitialised, hence the fill. This format fixes the byte order as
    // red, green, blue, alpha on every machine, which the byte loops below rely on.
    QImage image(n, n, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The appearance scope is created first and destroyed last, so it spans the whole drawing. A
// picture in the wrong appearance would spoil the comparison with viewPicture().
QImage canvasPicture(const Illustration& illustration, std::optional<double> time, int side, Appearance appearance) {
    DrawingAppearance scope(appearance);
    QImage image = blankBitmap(side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    illustration.draw(painter, QRectF(0, 0, side, side), time);
    return image;
}

// The picture as the window draws it: the illustration's view held at the time.
QImage viewPicture(const Illustration& illustration, double time, int side, Appearance appearance) {
    DrawingAppearance scope(appearance);
    IllustrationView view(illustration, side);
    // The time is fixed before rendering so that both pictures of a comparison show the same
    // moment.
    view.freezeAt(time);
    view.setAttribute(Qt::WA_TranslucentBackground);
    QImage image = blankBitmap(side);
    // DrawWindowBackground is left out of the flags, so pixels the illustration does not touch
    // stay at alpha 0, as they do in canvasPicture(). A painted background would count as a
    // difference over the whole box.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Gives the share, from 0 to 1, of an 84 × 84 box that is at least half opaque. A null image gives
// 0, which fails the lower limit in empty().
double illustrationCover(const Illustration& illustration) {
    const QImage image = canvasPicture(illustration, std::nullopt, 84, Appearance::light);
    if (image.isNull()) return 0;
    long count = 0;
    for (int y = 0; y < 84; ++y) {
        const uchar* row = image.constScanLine(y);
        // Byte 3 of each pixel is its alpha. An antialiased edge pixel at 100 is not counted, one
        // at 128 is.
        for (int x = 0; x < 84; ++x)
            if (row[x * 4 + 3] >= 128) ++count;
    }
    return double(count) / (84.0 * 84.0);
}

// Gives the share of pixels that differ clearly between the canvas and the window's way of
// drawing. A null image on either side gives 1, so a failed drawing cannot pass as a match.
double layerDifference(const Illustration& illustration, double time, Appearance appearance) {
    constexpr int side = 168;
    const QImage drawn = canvasPicture(illustration, time, side, appearance);
    const QImage shown = viewPicture(illustration, time, side, appearance);
    if (drawn.isNull() || shown.isNull()) return 1;
    long count = 0;
    for (int y = 0; y < side; ++y) {
        const uchar* a = drawn.constScanLine(y);
        const uchar* b = shown.constScanLine(y);
        for (int x = 0; x < side * 4; x += 4) {
            int most = 0;
            // The pixel is judged by its worst channel, alpha included. A worst gap of 40 is let
            // through as a rendering difference, a gap of 60 is counted.
            for (int c = 0; c < 4; ++c) most = std::max(most, std::abs(int(a[x + c]) - int(b[x + c])));
            if (most > 48) ++count;
        }
    }
    return double(count) / double(side * side);
}

// Used for the printed figures, because std::to_string would give six decimals: 0.17 would read
// 0.170000.
std::string fixed2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

void empty() {
    using Case = Route::Case;
    check("All, with nothing in the library: Nothing here yet, Add content",
          at(Route::of(Case::all)) == EmptyScreen::home());
    check("Recently used, empty: Nothing recent yet", at(Route::of(Case::recent)) == EmptyScreen::recent());
    check("Saved, empty: Nothing saved yet", at(Route::of(Case::saved)) == EmptyScreen::saved());
    check("Trash, empty: Trash is empty", at(Route::of(Case::trash)) == EmptyScreen::trash());
    check("an empty board: This board is empty, no button", at(Route::board("Posters")) == EmptyScreen::emptyBoard());
    // Used below with an empty query, to show that a filter alone turns an empty board into a
    // board with no matches.
    const LibraryViewState video = viewWith([](LibraryViewState& v) { v.kind = "video"; });
    check("a board searched or filtered to nothing: Nothing matches",
          at(Route::board("Posters"), "zebra") == EmptyScreen::noMatches() &&
              at(Route::board("Posters"), "", video) == EmptyScreen::noMatches());
    // Unlike a board, a tag with nothing in it gives the no-matches screen even without a query or
    // a filter.
    check("an empty tag: Nothing matches", at(Route::tag("blue")) == EmptyScreen::noMatches());
    check("a search with no results: Nothing matches", at(Route::of(Case::all), "zebra") == EmptyScreen::noMatches());
    check("a search in Saved with no results: Nothing matches",
          at(Route::of(Case::saved), "zebra") == EmptyScreen::noMatches());
    // The filters are spread over different places, so this also shows that a filter wins over the
    // screen the place has for itself, such as the one for an empty trash.
    check("a kind, a date, a colour or Untagged with nothing: Nothing matches",
          at(Route::of(Case::all), "", video) == EmptyScreen::noMatches() &&
              at(Route::of(Case::recent), "", viewWith([](LibraryViewState& v) { v.date = "today"; })) ==
                  EmptyScreen::noMatches() &&
              at(Route::of(Case::trash), "", viewWith([](LibraryViewState& v) { v.color = "red"; })) ==
                  EmptyScreen::noMatches() &&
              at(Route::of(Case::all), "", viewWith([](LibraryViewState& v) { v.untagged = true; })) ==
                  EmptyScreen::noMatches());

    const std::vector<const EmptyScreen*> buttonless{&EmptyScreen::recent(), &EmptyScreen::saved(),
                                                     &EmptyScreen::trash(),  &EmptyScreen::emptyBoard(),
                                                     &inspectorScreen(),     &EmptyScreen::missingFile()};
    check("Clear filter is the only empty button besides Add content",
          std::none_of(buttonless.begin(), buttonless.end(), [](const EmptyScreen* s) { return s->button; }));

    // The web interface's sources beside the checkout, read as UTF-8 text; a file that can't be read
    // counts as empty. This program does not carry that interface, so without it the two comparisons fail.
    const std::filesystem::path screensPath = repositoryRoot() / "ui" / "src" / "lib" / "empty-states";
    const std::string screensFile = readFile(screensPath).value_or("");
    // The two parent steps climb from ui/src/lib/empty-states to ui/src, and the path then goes
    // down into components/item.
    const std::string itemFile =
        readFile(screensPath.parent_path().parent_path() / "components" / "item" / "item-canvas").value_or("");
    std::vector<std::string> missing;
    for (const EmptyScreen& screen : todaysScreens())
        if (screenMissingFrom(screen, screensFile)) missing.push_back(screen.art);
    if (!missing.empty()) {
        std::string list = "[";
        // The first name gets just a quote and later ones a comma as well, giving for example
        // ["inspect", "chat"].
        for (std::size_t i = 0; i < missing.size(); ++i) list += (i ? ", \"" : "\"") + missing[i] + "\"";
        RunEnd::say("   not in empty-states: " + list + "]");
    }
    check(std::to_string(todaysScreens().size()) +
              " empty screens say today's words with today's pictures (empty-states)",
          !screensFile.empty() && missing.empty());
    check("the missing file says today's words (item-canvas)",
          itemFile.find("This file is missing") != std::string::npos &&
              itemFile.find("It was moved or deleted outside Roza") != std::string::npos);

    const auto& table = Illustration::catalogue();
    check("10 pictures built from design-system/empty-art",
          table.size() == 10 &&
              std::all_of(table.begin(), table.end(), [](const Illustration* i) { return !i->layers.empty(); }));
    std::vector<const EmptyScreen*> pictured;
    for (const EmptyScreen& screen : todaysScreens()) pictured.push_back(&screen);
    pictured.push_back(&EmptyScreen::missingFile());
    check("every screen's picture is its own, not a stand-in (the missing file has its own too)",
          std::all_of(pictured.begin(), pictured.end(), [&](const EmptyScreen* screen) {
              // Both ways of finding a picture are tried. Comparing the returned name catches a
              // lookup that answers an unknown name with some other picture.
              const bool inTable = std::any_of(table.begin(), table.end(),
                                               [&](const Illustration* i) { return i->name == screen->art; });
              const Illustration* named = Illustration::named(screen->art);
              return inTable && named && named->name == screen->art;
          }));
    check("every picture holds still: filled icons, no loops (D259)",
          std::all_of(table.begin(), table.end(), [](const Illustration* i) { return i->motions.empty(); }));

    // Each flag includes the one before it, so atEnd holds only if the start, the middle and the
    // end are all within 0.001.
    const bool atStart = IllustrationMotion::eased(0) < 0.001;
    const bool atMiddle = atStart && std::abs(IllustrationMotion::eased(0.5) - 0.5) < 0.001;
    const bool atEnd = atMiddle && IllustrationMotion::eased(1) > 0.999;
    // The quarter point rules out a straight line, which would also pass through 0, ½ and 1 but
    // give exactly 0.25 here.
    check("ease-in-out runs 0 → ½ → 1", atEnd && IllustrationMotion::eased(0.25) < 0.25);

    const Illustration* home = Illustration::named("home");
    // An unknown picture gives a cover of 0 and fails the check instead of dereferencing null. Of
    // 7056 pixels, between 1059 and 6350 must be covered.
    const double cover = home ? illustrationCover(*home) : 0;
    check("a picture puts colour on the page (home covers " + std::to_string(int(cover * 100)) + " % of its box)",
          cover > 0.15 && cover < 0.9);

    double largest = 0;
    std::string where;
    for (const Illustration* illustration : table) {
        // A still picture is sampled over one second, at 0, 0.17, 0.43 and 0.71 s. With motions,
        // the span runs to the end of the latest one: a duration of 2 with a delay of 0.5 gives
        // 2.5.
        double span = 1;
        if (!illustration->motions.empty()) {
            span = 0;
            for (const IllustrationMotion& motion : illustration->motions)
                span = std::max(span, motion.duration + motion.delay);
        }
        for (double share : {0.0, 0.17, 0.43, 0.71}) {
            const double time = span * share;
            for (Appearance appearance : {Appearance::light, Appearance::dark}) {
                const double difference = layerDifference(*illustration, time, appearance);
                // Starting from 0 with a strict comparison, an exact match everywhere leaves the
                // place empty in the message, and a tie keeps the earlier picture.
                if (difference > largest) {
                    largest = difference;
                    where = illustration->name + " at " + fixed2(time) + " s";
                }
            }
        }
    }
    // The limit is 1 % for the worst single comparison, not an average: at most 282 of the 168 ×
    // 168 pixels may differ.
    check(std::to_string(table.size()) + " pictures drawn as layers match the drawn ones (most apart: " + where + ", " +
              fixed2(largest * 100) + " % of pixels)",
          largest < 0.01);

    // Both forms at full size draw their picture at 64 points: measured, where a fixed passing line
    // would say so whatever they drew.
    EmptyStateView state(EmptyScreen::home());
    MissingFileNote note;
    check("every picture is 64, the missing file's too (D259)",
          state.illustration()->size() == 64 && note.illustration()->size() == 64);

    // Just the width for one character is held to a range in points. The other two are printed and
    // compared with each other, so a change of font within that range does not fail the check.
    const double one = EmptyStateView::lineWidth(1);
    const double full = EmptyStateView::lineWidth(44);
    const double compact = EmptyStateView::lineWidth(30);
    check("the line stops at 44 characters (30 compact): " + std::to_string(int(full)) + " / " +
              std::to_string(int(compact)) + " points",
          one > 6 && one < 9 && compact < full);
}

} // namespace roza::SelfTest
