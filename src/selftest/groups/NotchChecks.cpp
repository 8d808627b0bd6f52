// The "notch" group: the notch pill's size, where its window hangs and what shape it takes, the
// menu-bar drop ("Drop here") and the drop box with the area and region that open and hold them,
// the notices, and a real save shown with Undo over a copy of the edge library. The sample screens
// and icons are written as the menu-bar desktop counts them, upwards from the bottom of the main
// screen; the notch's rules count downwards from its top, so every rectangle is flipped on the way
// in and out.

#include "base/Clock.h"
#include "base/Files.h"
#include "intake/Importer.h"
#include "kit/design/Colours.h"
#include "prefs/Prefs.h"
#include "selftest/ColourIn.h"
#include "selftest/DragFixtures.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/groups/NotchGroup.h"
#include "selftest/SelfTest.h"
#include "UI/Drag/DropRead.h"
#include "UI/Drag/DropStyleClip.h"
#include "UI/Notch/DropBoxView.h"
#include "UI/Notch/NotchPill.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "UI/Notch/plain/NotchRules.h"
#include "UI/Shelf/ShelfWatch.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace roza::SelfTest {

using NotchRules::Frame;

namespace NotchGroup {

namespace {

// The main screen of the samples, 1512 × 982 with a 32-point cutout and a 37-point menu bar, and
// the second one beside it, 1920 × 1080, whose bar is 24.
constexpr double mainHeight = 982;
constexpr Frame mainScreen{0, 0, 1512, 982};
// It stands to the right of the main screen with their bottoms level. Its top is 98 higher, so
// counted downwards from the main screen's top it starts at -98.
constexpr Frame secondScreen{1512, 0, 1920, 1080};
// 945 + 37 = 982, so the icon touches the top of the main screen. Its middle is at 1112, 400 in
// from the right edge.
constexpr Frame icon{1100, 945, 24, 37};
// Its middle is at 1502, 10 from the screen's side, so a window centred under it would run off and
// has to be moved.
constexpr Frame edgeIcon{1490, 945, 24, 37};

// The new y is 982 - y - height, so the icon at 945 goes to 0. The second screen is flipped about
// the main screen's height too, not its own.
Frame down(const Frame& up) { return NotchRules::flipped(up, mainHeight); }
// The same sum undoes itself, so one function serves both directions; the two names only say which
// count the result is in.
Frame up(const Frame& down) { return NotchRules::flipped(down, mainHeight); }
// Flipping leaves x and width alone, so midX and maxX may be given a frame in either count.
double midX(const Frame& f) { return f.x + f.width / 2; }
double maxX(const Frame& f) { return f.x + f.width; }
// This is the top edge in the upward count but the bottom edge in the downward one, so the checks
// on tops pass it a frame that went through up().
double maxY(const Frame& f) { return f.y + f.height; }
// For sums that may not come out exact in doubles. Where a check uses == instead, the samples give
// whole numbers.
bool near(double a, double b, double within = 0.001) { return std::abs(a - b) <= within; }

// Points into the shared center's own message and is null when nothing shows. Ask again after each
// step instead of keeping it, since the next notice replaces what it points to.
const NotchMessage* message() {
    const auto& shown = NotchCenter::shared().message();
    return shown ? &*shown : nullptr;
}
bool titled(std::string_view title) { return message() && message()->title == title; }

// Takes a plain function pointer, so a lambda passed here can't capture. Each sample starts from
// an empty read and holds just the fields it sets.
DropRead readOf(void (*fill)(DropRead&)) {
    DropRead read;
    fill(read);
    return read;
}

} // namespace

// Keeps the real notch window away, and makes the results independent of the stored choices for
// notifications and drop style. The checks that change an override set it back to these values
// themselves.
TestMode::TestMode() {
    NotchCenter& center = NotchCenter::shared();
    center.showsWindow = false;
    center.alertsOverride = true;
    NotchCenter::dropStyleOverride() = "tab";
}

// The overrides go back to unset, not to what they held before, so two of these must not overlap:
// the first to end would undo the other's.
TestMode::~TestMode() {
    NotchCenter& center = NotchCenter::shared();
    center.alertsOverride.reset();
    center.showsWindow = true;
    NotchCenter::dropStyleOverride().reset();
    center.endDropOffer();
}

void pillChecks() {
    using NotchRules::pillSize;
    // 100 + 24 is 124, well under the floor; 196 + 24 is exactly 220, the last width the floor
    // decides.
    check("notch: short content is held at 220",
          pillSize(NotchShape::glass, 100) == 220 && pillSize(NotchShape::glass, 196) == 220);
    // 236 + 24 = 260. With 236.2 the sum is 260.2 and goes up to 261, so a fraction of a point
    // never cuts the words.
    check("notch: the glass pill is the content plus its 12 a side",
          pillSize(NotchShape::glass, 236) == 260 && pillSize(NotchShape::glass, 236.2) == 261);
    check("notch: the notch shape is the content plus its 16 a side", pillSize(NotchShape::notch, 236) == 268);
    // 298 + 24 = 322 is still free, while 481 is over the limit in both shapes. The window is 380
    // wide, and 356 leaves 12 on each side for the fillets.
    check("notch: long content stops at the pill's 356, so its fillets fit the window",
          pillSize(NotchShape::glass, 298) == 322 && pillSize(NotchShape::glass, 481) == 354 &&
              pillSize(NotchShape::notch, 481) == 356);
    check("notch: padding is 12 all round for glass, 8 × 16 for the notch shape",
          NotchPill::horizontalPadding(NotchShape::glass) == 12 &&
              NotchPill::verticalPadding(NotchShape::glass) == 12 &&
              NotchPill::horizontalPadding(NotchShape::notch) == 16 &&
              NotchPill::verticalPadding(NotchShape::notch) == 8);

    // Across, (1512 - 380) / 2 = 566. The cutout ends at 982 - 32 = 950, and a window 140 high
    // below it has its bottom at 810.
    check("notch: the window hangs from the bottom of the cutout, centred",
          up(NotchRules::notchFrame(down(mainScreen), 32)) == Frame{566, 810, 380, 140});
    // The icon's middle is 1012, so the left side is 1012 - 190 = 822. The bar's bottom edge is at
    // 945, and 945 - 140 = 805.
    check("notch: a save hangs from the menu bar's bottom edge, its middle under the icon",
          up(NotchRules::hangFrame(down({1000, 945, 24, 37}), down(mainScreen), 380, 140)) ==
              Frame{822, 805, 380, 140});
    // Centred under 1462 the window would end at 1652, which is 140 too far, so it moves left
    // until it ends at 1512.
    check("notch: an icon near the screen's side moves it over just enough to stay on screen",
          maxX(NotchRules::hangFrame(down({1450, 945, 24, 37}), down(mainScreen), 380, 140)) == 1512);
    // 1512 + (1920 - 380) / 2 = 2282, and 1080 - 140 = 940: with no cutout given, the window
    // starts at the very top.
    check("notch: without a cutout it hangs from the top of the screen",
          up(NotchRules::notchFrame(down(secondScreen))) == Frame{2282, 940, 380, 140});

    // Runs a stored value through both steps, first to a preference and then to a shape, as a
    // notice would take it.
    const auto shapeOf = [](const JSONValue& stored) {
        return NotchRules::shapeFor(NotchMessage::Kind::notice, false, NotchRules::shapePreference(stored));
    };
    check("notch: the tab everywhere, an old Automatic too; a chosen glass is kept",
          shapeOf(JSONValue()) == NotchShape::notch && shapeOf(JSONValue::string("auto")) == NotchShape::notch &&
              shapeOf(JSONValue::string("notch")) == NotchShape::notch &&
              shapeOf(JSONValue::string("glass")) == NotchShape::glass);
    // A board's name wins over the kind. Without one, a font is named by its kind, but an image
    // falls back to the app's name.
    check("notch: the line under a save says where it went",
          NotchRules::savedLine("image", std::string("UX")) == "Added to UX" &&
              NotchRules::savedLine("font", std::nullopt) == "Font added" &&
              NotchRules::savedLine("link", std::string()) == "Link added" &&
              NotchRules::savedLine("image", std::nullopt) == "Added to Roza");

    // The body is 200 × 56 from the origin, with 18 for the lower corners and 12 for the fillets,
    // so anything left of 0 or right of 200 belongs to a fillet.
    const QPainterPath cutout = NotchPill::cutoutPath(QRectF(0, 0, 200, 56), 18, 12, 1);
    const QRectF bounds = cutout.boundingRect();
    check("notch: the fillets reach 12 beyond the top corners",
          std::lround(bounds.left()) == -12 && std::lround(bounds.right()) == 212);
    // Take a circle of radius 12 round (-12, 12): (-2, 1) is 14.9 from its centre, outside it and
    // so filled, while (-10, 10) is 2.8 away and so empty. The right side mirrors this.
    check("notch: each fillet is concave — filled at the screen edge, empty under its curve",
          cutout.contains(QPointF(-2, 1)) && !cutout.contains(QPointF(-10, 10)) && cutout.contains(QPointF(202, 1)) &&
              !cutout.contains(QPointF(210, 10)));
    // The lower left corner turns round (18, 38). The point (1, 55) is 24 from there, beyond the
    // radius of 18, so it is cut away; the middle of the bottom edge is not.
    check("notch: square on top, 18 round below",
          cutout.contains(QPointF(1, 13)) && !cutout.contains(QPointF(1, 55)) && cutout.contains(QPointF(100, 55)));
    check("notch: always dark, whatever the Mac or Roza is set to",
          colourIn(Colours::dropPillBody, Appearance::light) == colourIn(Colours::dropPillBody, Appearance::dark));

    // The checks above are sums on frames and paths; from here on the shared center's state is
    // used, so order matters.
    NotchCenter& center = NotchCenter::shared();
    center.showNotice("Copied 5 items");
    check("notch: a notice shows in the pill",
          message() && message()->kind == NotchMessage::Kind::notice && message()->title == "Copied 5 items");
    center.showNotice("Copied 6 items");
    check("notch: a new notice replaces it in the same pill", titled("Copied 6 items"));
    // Also takes a plain notice away, so the next checks start with no message.
    center.endDropOffer();
}

void menuBarDropChecks() {
    // Measured to the icon's middle, not its side: 1512 - 1112 = 400.
    const double inset = maxX(mainScreen) - midX(icon);
    // Frames go in and come out in the upward count. An empty optional stands for an icon not in
    // sight, and remembered tells whether the distance may be used in its place.
    const auto anchorOn = [&](const std::optional<Frame>& seen, const std::optional<Frame>& seenOn, double distance,
                              bool remembered, const Frame& target, double bar) {
        return up(NotchRules::notchAnchorRectFor(seen ? std::optional(down(*seen)) : std::nullopt,
                                                 seenOn ? std::optional(down(*seenOn)) : std::nullopt, distance,
                                                 remembered, down(target), bar));
    };
    check("menu bar drop: on its own screen it hangs from the real icon",
          anchorOn(icon, mainScreen, inset, true, mainScreen, 37) == icon);
    // The second screen's right edge is 3432, so the middle lands at 3032. The height comes from
    // that screen's own bar, 24, not from the icon's 37.
    const Frame elsewhere = anchorOn(icon, mainScreen, inset, true, secondScreen, 24);
    check("menu bar drop: on another screen, as far in from the right edge, under that menu bar",
          near(midX(elsewhere), maxX(secondScreen) - inset) && near(maxY(elsewhere), maxY(secondScreen)) &&
              near(elsewhere.height, 24));
    // With nothing remembered the distance of 0 is not used; taken at its word, it would put the
    // anchor on the right edge instead of at 2472.
    check("menu bar drop: no icon seen yet: the top middle",
          near(midX(anchorOn(std::nullopt, std::nullopt, 0, false, secondScreen, 24)), midX(secondScreen)));
    // The remembered distance is enough without a frame: 3432 - 300 = 3132.
    check("menu bar drop: an icon hidden now goes where it was last seen",
          near(midX(anchorOn(std::nullopt, std::nullopt, 300, true, secondScreen, 24)), maxX(secondScreen) - 300));

    // Runs from 932 to 1292 across and from 0 to 240 down. It is kept in the downward count, which
    // is what contains is asked in below.
    const Frame area = NotchRules::openArea(down(icon), down(mainScreen));
    check("menu bar drop: the area under the icon is 360 wide and 240 deep, from the top",
          near(midX(up(area)), midX(icon)) && near(maxY(up(area)), maxY(mainScreen)) && near(area.width, 360) &&
              near(area.height, 240));
    // 239 and 241 below the top of the screen, in the notch's own downward count.
    check("menu bar drop: 239 below the top already opens it, so the edge is never needed",
          NotchRules::contains(area, midX(icon), 239) && !NotchRules::contains(area, midX(icon), 241));
    // Centred on 1502 the area would end at 1682. It is moved 170 to the left and not trimmed,
    // which is why the width is checked as well.
    const Frame edgeArea = NotchRules::openArea(down(edgeIcon), down(mainScreen));
    check("menu bar drop: an icon near the screen's side keeps the area on the screen",
          maxX(edgeArea) == 1512 && edgeArea.width == 360);
    // At 640 wide it spans 792 to 1432, so under this icon it fits without being moved.
    const Frame tab = NotchRules::hangFrame(down(icon), down(mainScreen), 640, 260);
    check("menu bar drop: the open tab's window hangs from the menu bar under the icon",
          near(maxY(up(tab)), icon.y) && maxX(tab) <= maxX(mainScreen));
    // The hold area must cover the opening area. A spot that opens the tab but does not hold it
    // would make the tab come and go under a resting pointer.
    const Frame hold = NotchRules::holdArea(down(icon), down(mainScreen), 640, 260);
    check("menu bar drop: once open, the area and the whole window hold it",
          NotchRules::contains(hold, area) && NotchRules::contains(hold, tab));

    // Each sample sets a single kind of content, so none of them passes on the strength of
    // another.
    const DropRead shows[] = {
        fileDragRead({"/a.png"}),
        readOf([](DropRead& r) { r.url = "https://ab"; }),
        readOf([](DropRead& r) { r.types = {"public.tiff"}; }),
        readOf([](DropRead& r) { r.html = "<b>hi</b>"; }),
        readOf([](DropRead& r) { r.text = "plain words"; }),
    };
    check("menu bar drop: a file, link, picture, page fragment or plain words all show it",
          std::all_of(std::begin(shows), std::end(shows), [](const DropRead& r) { return r.worthOffering(); }));
    const DropRead hides[] = {
        DropRead{},
        readOf([](DropRead& r) { r.rozaIds = std::vector<std::string>{"a"}; }),
        readOf([](DropRead& r) {
            // Words alone are worth offering, as the last sample above shows; the type set beside
            // them is what turns this one down.
            r.text = "Frame 1";
            r.types = {"com.figma.x"};
        }),
    };
    check("menu bar drop: nothing for an empty drag, a drag out of Roza or a canvas shape",
          std::none_of(std::begin(hides), std::end(hides), [](const DropRead& r) { return r.worthOffering(); }));
    // The key notchDrop must be missing from the defaults altogether, not merely off.
    const JSONObject& defaults = Prefs::makeDefaults();
    const JSONValue* menuBarDrop = defaults.find("menuBarDrop");
    check("menu bar drop: on by default",
          menuBarDrop && menuBarDrop->boolValue() == true && defaults.find("notchDrop") == nullptr);

    NotchCenter& center = NotchCenter::shared();
    // The anchor is handed over in the downward count, and the center must keep it unchanged.
    center.offerDrop(std::nullopt, down(icon));
    // The width limit is 240 + 32 = 272, the notch shape's padding included.
    check("menu bar drop: coming near opens Drop here, the size of a save notification",
          titled("Drop here") && center.offeringDrop() && message()->subtitle == "Saves at once" &&
              center.anchor() == down(icon) && center.pillWidth() <= NotchRules::pillSize(NotchShape::notch, 240));
    center.withdrawDropOffer();
    check("menu bar drop: moving away takes it away, nothing left behind", !message() && !center.anchor());
    center.offerDrop(std::nullopt, down(icon));
    center.withdrawDropOffer();
    check("menu bar drop: moving away puts the open tab back", !message() && !center.offeringDrop());
    // The notice takes the offer's place before the pointer leaves. Withdrawing may remove only an
    // offer that still shows, or moving away would wipe out a message the user has yet to read.
    center.offerDrop(std::nullopt, down(icon));
    center.showNotice("Copied 5 items");
    center.withdrawDropOffer();
    check("menu bar drop: a notice that replaced it stays", titled("Copied 5 items"));
    // Unlike withdrawDropOffer, this clears the notice too.
    center.endDropOffer();
}

void dropBoxChecks() {
    const JSONValue* style = Prefs::makeDefaults().find("dropStyle");
    check("drop box: the tab unless the box is picked",
          style && style->stringValue() && *style->stringValue() == "tab" && !NotchRules::isBoxStyle("tab") &&
              !NotchRules::isBoxStyle(""));
    // The window is 64 wider and 32 taller than the box. The literal 248 and 142 in the checks
    // below are these two constants, so change them together.
    check("drop box: 184 × 110 at corner 28, hung from the menu bar as the tab is",
          DropBoxView::boxWidth == 184 && DropBoxView::boxHeight == 110 && DropBoxView::cornerRadius == 28 &&
              NotchRules::boxWindowWidth == 248 && NotchRules::boxWindowHeight == 142);
    // Half of 248 is 124, so under the icon the window runs from 988 to 1236.
    const Frame box = NotchRules::hangFrame(down(icon), down(mainScreen), 248, 142);
    check("drop box: its window hangs from the menu bar with its middle under the icon",
          near(maxY(up(box)), icon.y) && near(midX(box), midX(icon)));
    // Centred on 1502 it would end at 1626, so it moves 114 to the left and starts at 1264.
    const Frame edgeBox = NotchRules::hangFrame(down(edgeIcon), down(mainScreen), 248, 142);
    check("drop box: an icon near the screen's side keeps the box on the screen",
          maxX(edgeBox) == 1512 && edgeBox.x >= 0);
    // The box's window lies wholly inside the opening area here, ending 37 + 142 = 179 down out of
    // 240, whereas the tab's window reaches out past it.
    check("drop box: once open, the same area under the icon and the whole box hold it",
          NotchRules::contains(NotchRules::holdArea(down(icon), down(mainScreen), 248, 142),
                               NotchRules::openArea(down(icon), down(mainScreen))) &&
              NotchRules::contains(NotchRules::holdArea(down(icon), down(mainScreen), 248, 142), box));

    NotchCenter& center = NotchCenter::shared();
    // The override is static and outlives this function, so it is put back to the tab before the
    // last offer below.
    NotchCenter::dropStyleOverride() = "box";
    center.offerDrop(std::nullopt, down(icon));
    check("drop box: picked, coming near the icon opens the box, with the tab's words",
          center.shape() == NotchShape::box && center.boxed() && center.offeringDrop() && message() &&
              message()->kind == NotchMessage::Kind::catchDrop && message()->title == "Drop here" &&
              message()->subtitle == "Saves at once");
    center.setDragOver(true);
    check("drop box: a drag over it lifts it", center.dragOver());
    // Shape and boxed part ways here: the answer is drawn as the small tab, yet boxed stays true
    // because it still hangs where the box was.
    center.showNotice("Already in Roza");
    check("drop box: what the drop says is the small tab, in the box's place",
          center.shape() == NotchShape::notch && center.boxed() && titled("Already in Roza"));
    // The message, the box's place and the lift are three separate states, and all of them have to
    // go.
    center.endDropOffer();
    check("drop box: put away, nothing is left lifted or boxed", !message() && !center.boxed() && !center.dragOver());
    center.offerDrop(std::nullopt, down(icon));
    center.withdrawDropOffer();
    check("drop box: moving away takes the box away", !message() && !center.boxed() && !center.offeringDrop());
    // The box is still the picked style at this point, so this shows that the style alone does not
    // box a message; it takes a drop offer.
    center.showNotice("Copied 5 items");
    check("drop box: a save or notice with no drop keeps its own shape", center.shape() != NotchShape::box);
    center.endDropOffer();
    NotchCenter::dropStyleOverride() = "tab";
    center.offerDrop(std::nullopt, down(icon));
    check("drop box: with the tab picked the drop is the tab, as before",
          center.shape() == NotchShape::notch && !center.boxed());
    center.withdrawDropOffer();

    // The samples the pickers play, when the program's resources carry them.
    if (DropStyleClip::resourcePath("")) {
        // Two styles in two appearances make four clips, each checked under its own name.
        for (const char* name : {"tab", "box"})
            for (const bool dark : {false, true}) {
                const std::string clip = DropStyleClip::clipName(name, dark);
                const auto still = DropStyleClip::resourcePath(clip + ".png");
                const auto video = DropStyleClip::resourcePath(clip + ".mp4");
                // A missing video counts as 0 bytes, which fails the check below without the empty
                // optional being read.
                const std::uintmax_t bytes = video ? fileSize(video->toStdString()).value_or(0) : 0;
                // A size from 1 to 599,999 passes, so an empty file fails as well as one that is
                // too large. The still must load as an image, not just exist.
                check("drop style: " + clip + " has its video and its still, the video under 600 KB",
                      still && !QImage(*still).isNull() && bytes >= 1 && bytes <= 599'999);
            }
    }
    check("drop style: Settings finds it by name and by its two looks", settingsFindDropStyle("Drop style") &&
                                                                            settingsFindDropStyle("Drop box") &&
                                                                            settingsFindDropStyle("Notch tab"));
}

// The drag watch driven by made-up pointer positions and times against a made-up icon 300 in from
// the main screen's right edge, in the desktop's own coordinates (y down from the top).
void simulatedWatchChecks() {
    // The positions are laid out on the real primary screen, so without one these checks are left
    // out.
    const QScreen* main = QGuiApplication::primaryScreen();
    if (!main) return;
    const QRect geometry = main->geometry();
    const Frame screen{double(geometry.x()), double(geometry.y()), double(geometry.width()), double(geometry.height())};
    // Its left side is 300 in from the right edge, so its middle is 288 in. It is already in the
    // downward count and needs no flip.
    const Frame testIcon{maxX(screen) - 300, screen.y, 24, 24};
    NotchCenter& center = NotchCenter::shared();
    // The watch uses this icon and screen until the reset at the end.
    ShelfWatch::testIconFrame() = ShelfWatch::TestIcon{testIcon, screen};
    const double now = monotonicSeconds(); // the shelf watch's uptime clock
    // A point 40 in from the lower left corner, which the tab checks use as far from the icon.
    const double farX = screen.x + 40, farY = maxY(screen) - 40;

    // A tick with no dragMoved before it stands for a press that never became a drag.
    ShelfWatch::resetWatch();
    ShelfWatch::watchTick();
    check("menu bar watch: pressing without a real drag shows nothing", !message());
    ShelfWatch::dragMoved(farX, farY, now);
    check("menu bar watch: a drag far from the icon shows nothing", !message());
    // Inside the opening area, which reaches 180 to each side of the icon's middle and 240 down.
    ShelfWatch::dragMoved(midX(testIcon) + 120, screen.y + 200, now);
    check("menu bar watch: 200 under the bar and 120 aside opens Drop here",
          center.offeringDrop() && titled("Drop here"));
    // The times are passed in, so nothing here waits. The pointer is out from 100: after 0.2 s the
    // offer must still stand, and after 0.35 s it must be gone.
    ShelfWatch::dragMoved(farX, farY, 100);
    ShelfWatch::dragMoved(farX, farY, 100.2);
    check("menu bar watch: a wobble out of it for 0.2 s leaves it open", center.offeringDrop());
    ShelfWatch::dragMoved(farX, farY, 100.35);
    check("menu bar watch: moving away puts it away", !message() && !center.offeringDrop());
    // Opens the offer again, so that dragEnded has something to put away.
    ShelfWatch::dragMoved(midX(testIcon), screen.y + 100, 101);
    ShelfWatch::dragEnded();
    // Read straight after the drop is let go, when the offer must still be up; endDropOffer below
    // then closes it without the wait.
    check("menu bar watch: letting go elsewhere puts it away half a second later", center.offeringDrop());

    center.endDropOffer();
    NotchCenter::dropStyleOverride() = "box";
    // Forgets the drag made for the tab, so the box's checks begin as a new press.
    ShelfWatch::resetWatch();
    ShelfWatch::watchTick();
    check("drop box watch: pressing without a real drag shows nothing", !message());
    ShelfWatch::dragMoved(farX, farY, now);
    // The same far point showed nothing with the tab: the box opens wherever the drag is, but it
    // still hangs from the icon.
    check("drop box watch: a drag anywhere on the screen opens the box under the icon",
          center.shape() == NotchShape::box && center.offeringDrop() && message() &&
              message()->kind == NotchMessage::Kind::catchDrop && center.anchor() == testIcon);
    // The two moves are 5 s apart and both far from the icon, much longer than the 0.35 s that put
    // the tab away.
    ShelfWatch::dragMoved(midX(screen), screen.y + screen.height / 2, 100);
    ShelfWatch::dragMoved(screen.x + 10, maxY(screen) - 10, 105);
    check("drop box watch: it stays for the whole drag, however far the pointer goes",
          center.offeringDrop() && center.shape() == NotchShape::box);
    center.withdrawDropOffer();
    check("drop box watch: the drag over, it goes", !message() && !center.boxed());
    // Both overrides are static, so they are put back here for the checks that follow.
    NotchCenter::dropStyleOverride() = "tab";
    ShelfWatch::testIconFrame().reset();
    center.endDropOffer();
}

void noticeChecks() {
    NotchCenter& center = NotchCenter::shared();
    center.endDropOffer();
    // TestMode had forced this on; it is switched back on below, or the later notices and the save
    // would not show.
    center.alertsOverride = false;
    center.showNotice("Hidden");
    check("notch: Save notifications off shows nothing", !message());
    center.alertsOverride = true;
    center.showNotice("");
    check("notch: a notice with no words says Done", titled("Done"));

    // Importing and undoing both change the library, so they work on a copy, which each way out
    // below removes.
    const auto copied = copyEdgeLibrary("notch");
    if (!copied) {
        check("notch: the edge fixture copies", false);
        return;
    }
    const fs::path library = *copied;
    // The file's name matters: the save's title is checked to be "drop", the name without its
    // extension.
    const fs::path dropped = library / "drop.png";
    try {
        writeReplacing(dropped, makeGreyPNG(20, 20, 0.4));
    } catch (const std::exception&) {
        // The import below then saves nothing and says so.
    }
    std::vector<LibraryItem> saved;
    try {
        saved = Importer(library).importFilePaths({dropped.string()});
    } catch (const std::exception&) {
        // A failed import and one that saves nothing end the same way, in the empty check below.
        saved.clear();
    }
    if (saved.empty()) {
        check("notch: a save to undo", false);
        removeQuietly(library);
        return;
    }
    // A reference into saved, used again by lacksItem while it waits, so saved must stay alive and
    // unchanged until then.
    const LibraryItem& item = saved.front();
    center.showSaved(item, library);
    check("notch: a save shows its name, Added to Roza, its picture and Undo",
          message() && message()->kind == NotchMessage::Kind::saved && message()->title == "drop" &&
              message()->subtitle == "Added to Roza" && message()->thumb.has_value());
    // The pill says Undone at once, while the removal from the library follows later; the two are
    // checked apart.
    center.undo();
    check("notch: Undo says Undone", message() && message()->undone);
    const auto lacksItem = [&] { return libraryLacksItem(library, item.id); };
    // The removal is a write on the pool, which a loaded machine may hold up; the main thread's own work
    // goes on while the check waits.
    check("notch: Undo removes the save from the library", waitRunningEvents(lacksItem, kPatience));
    // Comes after the wait, since the removal still has to write in this folder.
    removeQuietly(library);
}

} // namespace NotchGroup

void notch() {
    // It needs a name: an unnamed one would end with its own statement, and the checks would then
    // run with the real window and the stored choices.
    const NotchGroup::TestMode testMode;
    NotchGroup::pillChecks();
    NotchGroup::menuBarDropChecks();
    NotchGroup::dropBoxChecks();
    NotchGroup::simulatedWatchChecks();
    NotchGroup::noticeChecks();
}

} // namespace roza::SelfTest
