/*
 * Checks how a saved link's full view picks its mode, fits its header, answers keys and swaps a
 * page for the stuck message. Most tests build the view without showing it and drive its model by
 * hand, chiefly with a blank address, which ends in the stuck phase at once. Where focus or real
 * visibility matters, a plain window is shown with only the parts under test in it. The browser
 * interceptor, the main window slot and the application's appearance are shared by the whole
 * process, so a test that sets one puts it back or clears it at its end.
 */
#include "UI/Link/LinkFullView.h"

#include "desktop/OpenInBrowser.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/MainWindowSlot.h"
#include "UI/Link/LinkBar.h"
#include "UI/Link/LinkBody.h"
#include "UI/Link/LinkViewModel.h"
#include "UI/Link/VideoTalk.h"
#include "UI/WebPage/WebPage.h"

#include "support/QtApp.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace roza {
namespace {

// What url and source hold decides the mode. An address in url gives the page mode; with no url, a
// video address as source gives the video mode, and other words such as "Pasted" give the empty
// one.
LibraryItem link(std::optional<std::string> url, std::string source = "") {
    LibraryItem item;
    item.id = "l1";
    item.kind = "link";
    item.title = "A link";
    item.url = std::move(url);
    item.source = std::move(source);
    return item;
}

// The event is built in the caller's place, which C++17 guarantees for a returned temporary, so no
// copy of it is needed. It goes straight to actionFor and no widget receives it.
QKeyEvent ctrl(int key, const QString& text) { return QKeyEvent(QEvent::KeyPress, key, Qt::ControlModifier, text); }

// Views that are never shown: the model never starts, so no page loads and no engine runs.
TEST(LinkFullView, theModesMakeTheirViews) {
    // A QWidget cannot be built before the QApplication exists, so this comes ahead of the first
    // view.
    qtApp();
    // The spaces round the address must not keep the link out of the page mode.
    LinkFullView page(link("  https://example.com/a "));
    EXPECT_EQ(page.model().mode(), LinkRules::Mode::page);
    EXPECT_EQ(page.model().talk(), nullptr);
    ASSERT_NE(page.header()->addressBar(), nullptr);
    EXPECT_NE(page.body()->holder(), nullptr);
    EXPECT_NE(page.body()->loadingBar(), nullptr);
    EXPECT_EQ(page.body()->playerBox(), nullptr);

    // With no url the source is read instead, and the end of its path becomes the talk's video id:
    // youtu.be/abc gives "abc".
    LinkFullView video(link(std::nullopt, "https://youtu.be/abc"));
    EXPECT_EQ(video.model().mode(), LinkRules::Mode::video);
    ASSERT_NE(video.model().talk(), nullptr);
    EXPECT_EQ(video.model().talk()->video(), "abc");
    EXPECT_NE(video.body()->playerBox(), nullptr);
    EXPECT_NE(video.body()->talkView(), nullptr);
    // Holder and player box exclude each other: the page mode has the first, the video mode the
    // second, and the empty mode neither. Code that reaches for either must expect null.
    EXPECT_EQ(video.body()->holder(), nullptr);
    // The saved address shows, and cannot be edited.
    ASSERT_NE(video.header()->addressBar(), nullptr);
    EXPECT_EQ(video.header()->addressBar()->shown(), "https://youtu.be/abc");
    EXPECT_TRUE(video.header()->addressBar()->field()->isReadOnly());
    EXPECT_EQ(video.header()->addressBar()->field()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(video.header()->backButton()->isEnabled());
    EXPECT_FALSE(video.header()->forwardButton()->isEnabled());

    LinkFullView empty(link(std::nullopt, "Pasted"));
    EXPECT_EQ(empty.model().mode(), LinkRules::Mode::empty);
    // The empty mode has no address to show or open, so these three are null rather than disabled.
    // The back and forward buttons are there in each mode, only switched off here.
    EXPECT_EQ(empty.header()->addressBar(), nullptr);
    EXPECT_EQ(empty.header()->openButton(), nullptr);
    EXPECT_EQ(empty.header()->roundOpenButton(), nullptr);
    EXPECT_TRUE(empty.header()->closeButton()->isEnabled());
    EXPECT_FALSE(empty.header()->backButton()->isEnabled());
    EXPECT_FALSE(empty.header()->forwardButton()->isEnabled());
    EXPECT_EQ(empty.body()->holder(), nullptr);
    EXPECT_EQ(empty.body()->playerBox(), nullptr);
}

TEST(LinkFullView, theOpenControlNarrowsWithTheBar) {
    qtApp();
    LinkFullView view(link("https://example.com/a"));
    LinkHeader* header = view.header();
    EXPECT_FALSE(header->narrow()); // not measured yet: the wide button
    // The bar measured on screen, apart from its view, so the link never starts loading.
    QWidget host;
    // From here until it is handed back, the header belongs to host and is no longer inside its
    // view.
    header->setParent(&host);
    host.show();
    // setParent hides a widget, so the header needs a show of its own even though its new parent
    // is already on screen.
    header->show();
    // 500 and 900 lie on either side of the width at which the open control changes; the exact
    // point is not pinned down here.
    header->resize(500, LinkHeader::kHeight);
    EXPECT_TRUE(header->narrow());
    EXPECT_TRUE(header->roundOpenButton()->isVisibleTo(header));
    EXPECT_FALSE(header->openButton()->isVisibleTo(header));
    header->resize(900, LinkHeader::kHeight);
    EXPECT_FALSE(header->narrow());
    EXPECT_TRUE(header->openButton()->isVisibleTo(header));
    EXPECT_FALSE(header->roundOpenButton()->isVisibleTo(header));
    // The address bar keeps to 300 points (and the room left round it for its focus ring).
    EXPECT_EQ(header->addressBar()->width(), 300 + 2 * AddressBar::kRingRoom);

    // The button is as wide as its words in the body's emphasised font plus 40, rounded up so that
    // the words are not cut short. Words 118.2 wide would give 158.2, and so a button of 159.
    const double words = QFontMetricsF(TextStyle::bodyEmphasis.font()).horizontalAdvance("Open in browser");
    EXPECT_EQ(LinkBar::OpenButton::width(), std::ceil(words + 40));
    EXPECT_EQ(header->openButton()->width(), int(LinkBar::OpenButton::width()));
    // host is declared after view and so is destroyed first, taking its children with it. Handing
    // the header back leaves it to view to delete.
    header->setParent(&view);
}

TEST(LinkFullView, openInBrowserOpensTheSavedAddressUntilThePageIsReady) {
    qtApp();
    std::vector<std::string> opened;
    // Collects the addresses instead of letting a browser open. It refers to the local vector, so
    // it has to be cleared before the test ends; the checks before that are EXPECTs, which let the
    // test run on to the clearing.
    browserInterceptor = [&](const std::string& address) {
        opened.push_back(address);
        return true;
    };
    LinkFullView view(link("https://example.com/a"));
    view.model().openInBrowser();  // nothing loaded yet
    view.model().page().load(" "); // no address: stuck at once, without a view
    EXPECT_EQ(view.model().page().phase(), WebPage::Phase::stuck);
    view.model().openInBrowser();
    browserInterceptor = nullptr;
    // Two calls, two entries: neither the page that was not loaded nor the blank address handed to
    // load takes the place of the saved one.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a", "https://example.com/a"}));
}

TEST(LinkFullView, aStuckPageGivesWayToItsMessage) {
    qtApp();
    LinkFullView view(link("https://example.com/a"));
    view.resize(900, 700);
    EXPECT_EQ(view.body()->stuck(), nullptr);
    view.model().page().load(" ");
    // The message is made within the load call itself, as no event loop runs between the two
    // lines. Before that, stuck() is null.
    Stuck* stuck = view.body()->stuck();
    ASSERT_NE(stuck, nullptr);
    EXPECT_EQ(stuck->line(), "This page won't open here");
    const std::vector<StuckButton*> buttons = stuck->buttons();
    // Another count must end the test here, since the next lines index into the vector.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), "Try again");
    EXPECT_EQ(buttons[1]->text(), "Open in your browser");
    // The holder itself stays in the body while the message shows; it is merely empty.
    EXPECT_EQ(view.body()->holder()->shown(), nullptr);
    EXPECT_EQ(view.body()->loadingBar()->target(), (std::pair<double, double>{1, 0})); // no line while stuck
}

// The stuck page's line and the address field take their colours again when light and dark change
// while the link shows: at their next paint.
TEST(LinkFullView, itsWordsFollowAChangeOfLightAndDark) {
    qtApp();
    // This setting reaches beyond the view, so the value found here is kept and put back after the
    // last check.
    const std::optional<Appearance> kept = Appearances::applicationOwn();
    Appearances::setApplicationOwn(Appearance::light);
    LinkFullView view(link("https://example.com/a"));
    view.resize(900, 700);
    view.model().page().load(" ");
    ASSERT_NE(view.body()->stuck(), nullptr);
    // Takes the first label found under the message, so a label added ahead of the line would be
    // compared in its place.
    QLabel* line = view.body()->stuck()->findChild<QLabel*>();
    ASSERT_NE(line, nullptr);
    AddressField* address = view.findChild<AddressField*>();
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(line->palette().color(QPalette::WindowText), Colours::textTertiary.color(Appearance::light));
    EXPECT_EQ(address->palette().color(QPalette::Text), Colours::textPrimary.color(Appearance::light));
    Appearances::setApplicationOwn(Appearance::dark);
    // grab() paints a widget into a pixmap even when it is not on screen, which gives the line and
    // the field the paint at which they take their colours.
    line->grab();
    address->grab();
    EXPECT_EQ(line->palette().color(QPalette::WindowText), Colours::textTertiary.color(Appearance::dark));
    EXPECT_EQ(address->palette().color(QPalette::Text), Colours::textPrimary.color(Appearance::dark));
    Appearances::setApplicationOwn(kept);
}

TEST(LinkFullView, keysFollowWhereTheKeyboardIs) {
    qtApp();
    QWidget window;
    window.resize(900, 700);
    // Never shown, so its page never loads.
    auto* view = new LinkFullView(link("https://example.com/a"), &window);
    // Showing a parent also shows the children that were not hidden explicitly, so this has to
    // come before window.show().
    view->hide();
    auto* plain = new QWidget(&window);
    plain->setFocusPolicy(Qt::StrongFocus);
    auto* field = new QLineEdit(&window);
    window.show();
    // Focus counts only within the active window; without this, focusWidget() would not name the
    // widgets focused below.
    QApplication::setActiveWindow(&window);
    MainWindowSlot::set(&window);
    LinkViewModel& model = view->model();
    using A = LinkRules::KeyAction;

    plain->setFocus();
    // The answers hang on where the focus is, so the test goes no further if it did not arrive.
    ASSERT_EQ(QApplication::focusWidget(), plain);
    EXPECT_EQ(model.actionFor(ctrl(Qt::Key_R, "r")), A::reload);
    EXPECT_EQ(model.actionFor(ctrl(Qt::Key_BracketLeft, "[")), A::back);
    EXPECT_EQ(model.actionFor(ctrl(Qt::Key_BracketRight, "]")), A::forward);
    EXPECT_EQ(model.actionFor(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)), A::close);

    // A field being edited keeps its Escape and its Ctrl+R; Ctrl+W still closes.
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(model.actionFor(ctrl(Qt::Key_R, "r")), A::pass);
    EXPECT_EQ(model.actionFor(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)), A::pass);
    EXPECT_EQ(model.actionFor(ctrl(Qt::Key_W, "w")), A::close);

    // The menus' shortcuts stand back for exactly the keys the link takes.
    model.watchKeys();
    plain->setFocus();
    // Qt sends ShortcutOverride before it looks for a matching shortcut, so a claim at this point
    // is what lets the key come to the link as a plain press.
    EXPECT_TRUE(KeyMonitors::claimsShortcut(QKeyEvent(QEvent::ShortcutOverride, Qt::Key_R, Qt::ControlModifier, "r")));
    EXPECT_TRUE(KeyMonitors::claimsShortcut(QKeyEvent(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier, "w")));
    EXPECT_FALSE(KeyMonitors::claimsShortcut(QKeyEvent(QEvent::ShortcutOverride, Qt::Key_B, Qt::ControlModifier, "b")));
    field->setFocus();
    // Ctrl+R was claimed a moment ago with the focus elsewhere: the claim is worked out afresh for
    // each key, not fixed when watching began.
    EXPECT_FALSE(KeyMonitors::claimsShortcut(QKeyEvent(QEvent::ShortcutOverride, Qt::Key_R, Qt::ControlModifier, "r")));
    model.unwatchKeys();
    // The field still has the focus, and there Ctrl+W would close the link. The refusal therefore
    // comes from unwatchKeys and not from the field.
    EXPECT_FALSE(KeyMonitors::claimsShortcut(QKeyEvent(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier, "w")));

    // Another window's keys are its own.
    QWidget settings;
    auto* settingsField = new QLineEdit(&settings);
    settings.show();
    QApplication::setActiveWindow(&settings);
    settingsField->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), settingsField);
    // In the main window a focused field still left Ctrl+W to the link. The same sort of field
    // gives pass here, so it is the window that makes the difference.
    EXPECT_EQ(model.actionFor(ctrl(Qt::Key_W, "w")), A::pass);
    EXPECT_EQ(model.actionFor(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)), A::pass);
    // The slot points at a local window, so it is cleared before that window goes.
    MainWindowSlot::set(nullptr);
}

TEST(LinkFullView, theAddressFieldEditsTheWholeAddressAndGivesUpOnEscape) {
    qtApp();
    QWidget window;
    auto* field = new AddressField(&window);
    field->resize(300, 32);
    auto* elsewhere = new QWidget(&window);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    std::vector<std::string> submitted;
    field->submit = [&](const std::string& typed) { submitted.push_back(typed); };
    // The field gives the keyboard up through this callback, so whoever owns it chooses where the
    // focus goes. Here it goes to a neighbour, which lets the field be focused afresh below.
    field->giveUpFocus = [&] { elsewhere->setFocus(); };
    field->setAddress("https://www.example.com/a/");
    window.show();
    QApplication::setActiveWindow(&window);

    field->setFocus();
    ASSERT_TRUE(field->editing());
    EXPECT_EQ(field->text(), "https://www.example.com/a/");
    // The selection may come only after the focus event has been dealt with, so the event loop
    // gets a moment to run first.
    spinFor(20);
    EXPECT_EQ(field->selectedText(), field->text()); // all of it, ready to be replaced

    field->setText("two words");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The event is delivered at once, so the results can be checked on the next line without
    // spinning.
    QApplication::sendEvent(field, &escape);
    EXPECT_FALSE(field->editing());
    EXPECT_EQ(field->text(), "https://www.example.com/a/"); // what was typed is dropped
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(elsewhere->hasFocus());

    field->setFocus();
    field->setText("two words");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    EXPECT_FALSE(field->editing());
    // The words arrive as they were typed: the field does not judge whether they are an address.
    // One entry also shows that the Escape before it submitted nothing.
    EXPECT_EQ(submitted, (std::vector<std::string>{"two words"}));

    // An uneditable field never takes the keyboard.
    field->setEditable(false);
    field->setFocus();
    EXPECT_FALSE(field->editing());
}

TEST(LinkFullView, watchingKeysIsOnceAndLetGoOnStop) {
    qtApp();
    LinkFullView view(link(std::nullopt, "Pasted")); // the empty mode loads nothing
    LinkViewModel& model = view.model();
    // The monitors are counted for the whole process and others may be registered, so the test
    // compares with this number rather than with zero.
    const std::size_t before = KeyMonitors::count();
    model.start();
    EXPECT_TRUE(model.watchingKeys());
    EXPECT_EQ(LinkViewModel::shown(), &model);
    // start() is already watching, so this second call must not add another monitor; otherwise the
    // single stop below would have two to remove.
    model.watchKeys();
    EXPECT_EQ(KeyMonitors::count(), before + 1);
    model.stop();
    EXPECT_FALSE(model.watchingKeys());
    EXPECT_EQ(KeyMonitors::count(), before);
    EXPECT_EQ(model.page().phase(), WebPage::Phase::idle);
}

// The loading line is a decoration a screen reader passes over, shown or not.
TEST(LinkFullView, theLoadingLineIsOutOfWhatAScreenReaderReads) {
    qtApp();
    LinkViewModel model(link("https://example.com/a")); // never started, so nothing loads
    QWidget window;
    auto* body = new LinkBody(model, &window);
    body->resize(600, 400);
    window.show();
    // The bar has to be really on screen, since Qt reports a hidden widget as invisible anyway and
    // the check below would prove nothing.
    ASSERT_TRUE(body->loadingBar()->isVisible());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(body->loadingBar());
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->state().invisible);
}

// Showing the view the holder already shows leaves it where it is; clearing gives it back to no one
// without deleting it (it is the page's).
TEST(LinkFullView, theHolderShowsItsViewOnceAndNeverOwnsIt) {
    qtApp();
    // Counts how often the watched view changes parent. The filter returns false, so the events
    // still reach the view.
    struct ParentChanges : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::ParentChange) ++count;
            return false;
        }
    } changes;
    PageHolder holder(0);
    holder.resize(300, 200);
    // PageHolder's own show takes a view and hides the one it inherits, hence the qualified call.
    holder.QWidget::show(); // laid out as on screen
    QWidget view;
    view.installEventFilter(&changes);
    holder.show(&view);
    EXPECT_EQ(view.parentWidget(), &holder);
    EXPECT_EQ(view.geometry(), holder.rect());
    EXPECT_EQ(changes.count, 1);
    holder.show(&view);
    EXPECT_EQ(changes.count, 1); // not taken out and put back
    holder.resize(400, 250);
    EXPECT_EQ(view.geometry(), holder.rect()); // it follows the holder's size
    // view is a local object, so the holder may only let go of it. Deleting it would bring the
    // test down.
    holder.show(nullptr);
    EXPECT_EQ(view.parentWidget(), nullptr);
    EXPECT_EQ(holder.shown(), nullptr);
    view.removeEventFilter(&changes);
}

// The invisible key holder keeps every key from the grid behind the link.
TEST(LinkFullView, theKeyHolderKeepsTheKeys) {
    qtApp();
    // Qt passes a key press that a widget ignores on to its parent, so a count above zero would
    // mean that the key holder let one through to what lies behind it.
    struct KeysSeen : QWidget {
        int count = 0;
        void keyPressEvent(QKeyEvent*) override { ++count; }
    } window;
    auto* home = new KeyHome(&window);
    window.show();
    for (const int key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Down}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(home, &press);
        EXPECT_TRUE(press.isAccepted());
    }
    EXPECT_EQ(window.count, 0);
}

} // namespace
} // namespace roza

namespace roza {
namespace {

// "Try again" and its kind are capsules: a click or the pointer in a corner outside misses them.
TEST(StuckButtonTest, OnlyTheCapsuleTakesTheClickAndLights) {
    qtApp();
    int clicks = 0;
    StuckButton button(QStringLiteral("Try again"), [&] { ++clicks; });
    button.show();
    const QPoint corner(0, 0), middle = button.rect().center();
    // The corner is inside the button's rectangle, so only the test against the rounded shape can
    // turn it away.
    EXPECT_FALSE(button.hitButton(corner));
    EXPECT_TRUE(button.hitButton(middle));
    // Both points get a click and only the middle one may count, which is why the total below is
    // 1.
    for (const QPoint& at : {corner, middle}) clickAt(button, at);
    EXPECT_EQ(clicks, 1);
    QMouseEvent moved(QEvent::MouseMove, corner, button.mapToGlobal(corner), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&button, &moved);
    // Hover follows the same shape as the click: a move within the rectangle is not enough to
    // light the button.
    EXPECT_FALSE(button.hovered());
    QMouseEvent inside(QEvent::MouseMove, middle, button.mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
    QApplication::sendEvent(&button, &inside);
    EXPECT_TRUE(button.hovered());
}

} // namespace
} // namespace roza
