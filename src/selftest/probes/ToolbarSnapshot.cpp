/*
 * Sets the window up as the environment asks, waits, and then either hands it to a scripted probe
 * or opens a tool's card, reports the layout, writes the pictures and quits. `run` saves the
 * window's state before it changes anything, and both `finish` and the closure given to the probes
 * bring it back through `restore`. layoutReport reads the places the toolbar recorded together
 * with the open menu level, so it has to come before the menus close. Apart from this, runSteps
 * plays a list of timed steps, each of which can wait for a condition before it acts.
 */
#include "selftest/probes/ToolbarSnapshot.h"

#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/design/Colours.h"
#include "kit/design/Spring.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuPanel.h"
#include "model/AppModel.h"
#include "prefs/Channel.h"
#include "prefs/Command.h"
#include "selftest/probes/FocusProbe.h"
#include "selftest/probes/KeptPanelProbe.h"
#include "selftest/probes/PaletteProbes.h"
#include "selftest/probes/ToolbarClickChecks.h"
#include "selftest/probes/ToolbarKeyChecks.h"
#include "selftest/SelfTest.h"
#include "shell/Snapshot.h"
#include "UI/FullView/Viewer.h"
#include "UI/Palette/CommandPalette.h"
#include "UI/Toolbar/plain/ToolbarPlaces.h"
#include "UI/Toolbar/ToolbarView.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace roza::ToolbarSnapshot {

namespace {

std::optional<std::string> env(const EnvironmentTable& environment, const char* name) {
    return processEnvironmentValue(name, environment);
}

std::string f1(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// True for a focused line edit of whatever kind, so the palette's field counts as well.
bool caretInSearch() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }

// What `restore` brings back and no more: the query, the route and the filters set for a picture
// are not in it.
struct SavedWindowState {
    bool sidebarCollapsed = false;
    bool inspectorOpen = false;
    // The geometry without the window's frame, the same measure that setGeometry takes.
    QRect frame;
};

// Sets only what differs, so a window that was left alone gets no needless change. The window may
// be null when it closed during the run; the model is still put back.
void restore(AppModel& model, const SavedWindowState& saved, QWidget* window) {
    if (model.sidebarCollapsed() != saved.sidebarCollapsed) model.setSidebarCollapsed(saved.sidebarCollapsed);
    if (model.inspectorOpen() != saved.inspectorOpen) model.setInspectorOpen(saved.inspectorOpen);
    if (window && window->geometry() != saved.frame) window->setGeometry(saved.frame);
}

// The content is used only if it sits in this very window, otherwise the window stands in for it.
// For a null window the result is null, which layoutReport accepts.
QWidget* contentOf(QWidget* window) {
    QWidget* content = MainWindowSlot::content();
    return content && content->window() == window ? content : window;
}

// Writes the window's picture and, with a card open, a second one of the card alone. It has to run
// before the menus close, and when the window gives no picture it writes nothing and prints no
// line.
void captureWindow(QWidget* window, const QString& path) {
    if (!window) return;
    // The cards are layers inside the window, so the window's picture holds the open one.
    const QImage picture = Snapshot::windowPicture(*window);
    if (picture.isNull()) return;
    const auto& levels = MenuController::shared().levels();
    if (!levels.empty() && levels.front()->panel) {
        MenuPanel* panel = levels.front()->panel;
        QImage card = Snapshot::makeSnapshotBitmap(*panel, QRect(QPoint(), panel->size()));
        if (!card.isNull()) {
            // Draws the child widgets over the bitmap already made, without filling in the panel's
            // background again.
            panel->render(&card, QPoint(), QRegion(QRect(QPoint(), panel->size())), QWidget::DrawChildren);
            // The card's live entries stand over it in the window, not inside the panel.
            for (QWidget* live : panel->customWidgets())
                if (live->isVisible())
                    live->render(&card, panel->mapFromGlobal(live->mapToGlobal(QPoint())), QRegion(),
                                 QWidget::DrawChildren);
            // For "shot.png" the card goes to "shot-card.png".
            writePicture(card, besidePath(path, QStringLiteral("card")));
        }
    }
    writePicture(picture, path);
    // Includes the window's frame, so the printed size can be larger than the content's.
    const QRect frame = window->frameGeometry();
    RunEnd::say("[toolbar] window " + Snapshot::decimal(frame.width()) + "x" + Snapshot::decimal(frame.height()) +
                " → " + path.toStdString());
}

// Paints the first open card anew at double density instead of enlarging a screen picture. A card
// of 376 × 247 points gets 24 points of margin on each side, which makes 424 × 295 points and an
// image of 848 × 590 pixels.
void renderCardAt2x(const QString& path) {
    const auto& levels = MenuController::shared().levels();
    if (levels.empty()) return;
    const MenuLevel& level = *levels.front();
    const QSizeF size = level.cardFrame.size() + QSizeF(48, 48);
    QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    // Set before the painter starts, so that the painting below is in points and Qt doubles it.
    image.setDevicePixelRatio(2);
    image.fill(Colours::card.color());
    {
        // The block ends the painter before the image is written, as a QPainter should be done
        // with its image by then.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        MenuPanel::paintCard(painter, level, QPointF(24, 24), FrameClock::now() + 10);
    }
    const QString out = besidePath(path, QStringLiteral("card@2x"));
    writePicture(image, out);
    RunEnd::say("[toolbar] card at 2x → " + out.toStdString());
}

// The item the full view shows, or "closed".
std::string fullViewText() { return Viewer::shared().fullID().value_or("closed"); }

// Types into whatever holds the caret, then says where the words went: the search field, or the
// palette when it is open; with `thenReturn`, Return follows 0.3 s later in the same field.
void typeIntoField(const std::string& text, bool thenReturn) {
    // Guarded, because the field can be deleted before the delayed Return, for instance along with
    // what it stands in.
    QPointer<QLineEdit> field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (field) field->insert(QString::fromStdString(text));
    const CommandPalette& palette = CommandPalette::shared();
    // Which of the two is named depends on the palette being open, not on the field that took the
    // text. The line is printed even when no field had the caret.
    RunEnd::say("[toolbar] typed into the " +
                (palette.isOpen() ? "palette (\"" + palette.text() + "\")" : std::string("search field")));
    if (field && thenReturn)
        QTimer::singleShot(300, [field] {
            if (!field) return;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(field, &press);
        });
}

// Ends a still. The report and the pictures need the open card and the size asked for, so they
// come first; only then are the menus closed, the window put back and the program quit.
void finish(QPointer<QWidget> window, AppModel& model, const QString& path, int tool, const SavedWindowState& saved,
            bool typed, bool focused) {
    QWidget* content = contentOf(window);
    for (const auto& text : layoutReport(content)) RunEnd::say(text);
    // Two counts, so that a reader can tell an empty view from an empty library.
    RunEnd::say("[toolbar] " + std::to_string(model.searchResults().size()) + " items shown for this view, " +
                std::to_string(model.items().size()) + " in the library");
    if (typed)
        RunEnd::say("[toolbar] after typing \"" + model.query() + "\": full view " + fullViewText() +
                    ", caret in the search " + (caretInSearch() ? "true" : "false"));
    if (focused) {
        // The window may be gone by now, which counts as not active. The name of the front app is
        // given only when this window is the active one.
        const bool key = window && window->isActiveWindow();
        RunEnd::say(std::string("[toolbar] caret in the search ") + (caretInSearch() ? "true" : "false") +
                    ", window key " + (key ? "true" : "false") + ", app active " +
                    (QGuiApplication::applicationState() == Qt::ApplicationActive ? "true" : "false") + ", front app " +
                    (key ? Channel::current().id : std::string("none")));
    }
    captureWindow(window, path);
    // Values 0 to 2 are the tools that have a card; see toolFor.
    if (tool <= 2) renderCardAt2x(path);
    MenuController::shared().closeAll(false);
    restore(model, saved, window);
    QCoreApplication::quit();
}

} // namespace

// The tag brings its own space at the end: "[toolbar] " with a check that holds prints "[toolbar]
// ✓ " and then the label.
void probeLine(const std::string& tag, bool holds, const std::string& label) {
    RunEnd::say(tag + (holds ? "\u2713 " : "\u2717 ") + label);
}

// "board:abc" gives the board "abc" and "tag:red" the tag "red"; the text after the colon is taken
// as it is, even when empty. A word that is not known gives the default route and no error.
Route routeFromWord(const std::string& word) {
    if (word.rfind("board:", 0) == 0) return Route::board(word.substr(6));
    if (word.rfind("tag:", 0) == 0) return Route::tag(word.substr(4));
    if (word == "unsorted") return Route::of(Route::Case::unsorted);
    if (word == "recent") return Route::of(Route::Case::recent);
    if (word == "saved") return Route::of(Route::Case::saved);
    if (word == "trash") return Route::of(Route::Case::trash);
    return Route();
}

// Splits at commas, then each piece at its first "=". "color=red,untagged,,kind=video" gives color
// with red, untagged without a value and kind with video; the empty piece is skipped. "color="
// keeps its key and has no value.
std::vector<FilterSetting> filterSettings(const std::string& value) {
    std::vector<FilterSetting> out;
    std::size_t start = 0;
    while (start <= value.size()) {
        // With no comma left, `find` gives npos and the minimum turns it into the end of the text.
        // `start` then moves one past the size, which ends the loop.
        const std::size_t end = std::min(value.find(',', start), value.size());
        const std::string piece = value.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        std::vector<std::string> parts;
        // Empty halves are dropped before the key is chosen, so in "=red" the word "red" becomes
        // the key.
        for (std::string part :
             {piece.substr(0, equals), equals == std::string::npos ? std::string() : piece.substr(equals + 1)})
            if (!part.empty()) parts.push_back(part);
        if (parts.empty()) continue;
        out.push_back({parts[0], parts.size() > 1 ? std::optional<std::string>(parts[1]) : std::nullopt});
    }
    return out;
}

// 0 to 2 are cast to ToolbarTool in `run`, so they have to follow that enum's values. 3 means no
// tool, which callers test with `tool <= 2`.
int toolFor(const std::string& window) {
    if (window == "toolbar-sort") return 0;
    if (window == "toolbar-filter") return 1;
    if (window == "toolbar-add") return 2;
    return 3;
}

// Works on a copy of the path and replaces ".png" wherever it occurs. A path without it comes back
// unchanged.
QString besidePath(const QString& path, const QString& suffix) {
    QString out = path;
    return out.replace(QStringLiteral(".png"), QStringLiteral("-") + suffix + QStringLiteral(".png"));
}

// Names the widget that a click at this point of the content would reach. Null content gives an
// empty text, which layoutReport takes as nothing to add.
std::string describeHit(QWidget* content, QPointF point) {
    if (!content) return {};
    // Hit-tested in the whole window, so that a control under the window's own rows above the content
    // is seen to be out of a click's reach.
    QWidget* window = content->window();
    const QPoint inWindow = content->mapTo(window, point.toPoint());
    QWidget* hit = window->childAt(inWindow);
    // childAt finds children only. A point inside the window but on none of them belongs to the
    // window itself, and a point beyond its edges reads "nothing".
    if (!hit && window->rect().contains(inWindow)) hit = window;
    if (!hit) return "nothing";
    const std::string outside =
        hit == content || content->isAncestorOf(hit) ? "" : " (NOT the content: the title bar takes it)";
    if (hit == content) return content->metaObject()->className() + outside;
    // The hit control's name where it has one ("toolbar.sort", "fit-pill") in place of its type: the
    // toolbar's controls stand in hosts with no class of their own for Qt to name, so each would read
    // "QWidget" and not tell which one a click reaches. A meta-object for the host would not mend that:
    // the six hosts are one class, so all would read that one class name, and the toolbar snapshot's
    // sort row could no longer see that the Sort button's middle reaches the Sort button. A widget
    // without a name gives its class.
    std::string name = hit->objectName().isEmpty() ? hit->metaObject()->className() : hit->objectName().toStdString();
    // Cut at 40 bytes, which keeps one long name from swamping the report line.
    if (name.size() > 40) name = name.substr(0, 40) + "…";
    return name + outside;
}

// Builds the lines from left to right: one per recorded place, then the gaps between neighbours,
// then the open card against the buttons. It only reads, and the caller prints.
std::vector<std::string> layoutReport(QWidget* content) {
    std::vector<std::pair<std::string, GridRect>> entries(ToolbarPlacesTable::all().begin(),
                                                          ToolbarPlacesTable::all().end());
    // Sorted by left edge, since the gaps below compare each place with the one before it. Places
    // with equal edges stay in the table's order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.minX() < b.second.minX(); });
    std::vector<std::string> out;
    for (const auto& [name, r] : entries) {
        std::string text = "[toolbar] " + name + " x=" + f1(r.minX()) + " y=" + f1(r.minY()) + " w=" + f1(r.width) +
                           " h=" + f1(r.height) + " mid-y=" + f1(r.midY());
        // The bar's own line goes without a click target.
        if (name != "bar") {
            const std::string hit = describeHit(content, QPointF(r.midX(), r.midY()));
            if (!hit.empty()) text += " click→" + hit;
        }
        out.push_back(text);
    }
    std::vector<std::string> gaps;
    const std::pair<std::string, GridRect>* previous = nullptr;
    for (const auto& entry : entries) {
        // These two are passed over and do not become `previous` either, so the gap is measured
        // across them between the places on both sides.
        if (entry.first == "bar" || entry.first == "filter-clear") continue;
        // Right edge to next left edge: a button ending at 120 and the next starting at 128 print
        // 8.0. Places that overlap give a negative number.
        if (previous)
            gaps.push_back(previous->first + "→" + entry.first + " " +
                           f1(entry.second.minX() - previous->second.maxX()));
        previous = &entry;
    }
    std::string joined;
    for (std::size_t i = 0; i < gaps.size(); ++i) joined += (i ? ", " : "") + gaps[i];
    out.push_back("[toolbar] gaps: " + joined);

    const auto& levels = MenuController::shared().levels();
    if (!levels.empty() && content) {
        // Moves the card's frame from screen coordinates into the content's, the ones the recorded
        // places are in. Without it the gaps would change with the window's position on the
        // screen.
        const QRectF card = levels.front()->cardFrame.translated(-QPointF(content->mapToGlobal(QPoint(0, 0))));
        out.push_back("[toolbar] card x=" + f1(card.left()) + " y=" + f1(card.top()) + " w=" + f1(card.width()) +
                      " h=" + f1(card.height()) + " right=" + f1(card.right()));
        // Compares the card with all three buttons, whichever tool is open; the line of the button
        // that opened it is the one to read.
        for (const char* name : {"sort", "filter", "add"}) {
            const auto found = ToolbarPlacesTable::all().find(name);
            if (found == ToolbarPlacesTable::all().end()) continue;
            const GridRect& b = found->second;
            out.push_back(std::string("[toolbar]   vs ") + name + ": gap below " + f1(card.top() - b.maxY()) +
                          " (want 6), left Δ " + f1(card.left() - b.minX()) + ", right Δ " +
                          f1(card.right() - b.maxX()));
        }
    }
    return out;
}

void run(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable& environment) {
    // Taken before the first override below, or the run would put back its own settings.
    SavedWindowState saved{model.sidebarCollapsed(), model.inspectorOpen(), window ? window->geometry() : QRect()};
    if (const auto size = sizeIn(env(environment, "ROZA_SNAPSHOT_SIZE")); size && window)
        MainWindowSlot::sizeContent(*window, QSizeF(size->first, size->second));
    if (const auto query = env(environment, "ROZA_SNAPSHOT_QUERY")) model.setQuery(*query);
    if (const auto route = env(environment, "ROZA_SNAPSHOT_ROUTE")) model.setRoute(routeFromWord(*route));
    if (const auto filter = env(environment, "ROZA_SNAPSHOT_FILTER")) {
        for (const auto& setting : filterSettings(*filter)) {
            // Starts from the model's current view each time, so the settings add up:
            // "color=red,kind=video" ends with both.
            LibraryViewState view = model.view();
            if (setting.key == "color")
                view.color = setting.value;
            else if (setting.key == "kind")
                view.kind = setting.value.value_or("all");
            else if (setting.key == "date")
                view.date = setting.value;
            else if (setting.key == "untagged")
                view.untagged = true;
            else
                continue;
            model.setView(std::move(view));
        }
    }
    if (env(environment, "ROZA_SNAPSHOT_SIDEBAR") == std::optional<std::string>("collapsed"))
        model.setSidebarCollapsed(true);
    if (env(environment, "ROZA_SNAPSHOT_FULLSCREEN") == std::optional<std::string>("1")) model.setFullScreen(true);
    // Unset leaves the inspector as it is; a value other than "open" closes it.
    if (const auto inspector = env(environment, "ROZA_SNAPSHOT_INSPECTOR"))
        model.setInspectorOpen(*inspector == "open");
    const std::string name = env(environment, "ROZA_SNAPSHOT_WINDOW").value_or("");
    const double wait = delayIn(env(environment, "ROZA_SNAPSHOT_WAIT"), 1.5);
    const bool focus = env(environment, "ROZA_SNAPSHOT_FOCUS") == std::optional<std::string>("1");
    const std::optional<std::string> type = env(environment, "ROZA_SNAPSHOT_TYPE");
    const bool typeReturn = env(environment, "ROZA_SNAPSHOT_TYPE_RETURN") == std::optional<std::string>("1");
    const std::optional<std::string> palette = env(environment, "ROZA_SNAPSHOT_PALETTE");
    const std::optional<std::string> paletteKeyRun = env(environment, "ROZA_SNAPSHOT_PALETTE_KEYS");
    const bool paletteKeys = paletteKeyRun.has_value();
    // The closures below run later, when the window may already be closed, so they look at this
    // guard and not at the bare pointer.
    QPointer<QWidget> held(window);
    // A pointer, because a [=] closure would try to copy the model itself if it named the
    // reference.
    AppModel* modelPointer = &model;
    // Puts things back for the scripted probes but does not quit. The callers add that, except for
    // the clicks run, which quits by itself after calling it.
    const auto finishWith = [=] {
        MenuController::shared().closeAll(false);
        restore(*modelPointer, saved, held.data());
    };
    QTimer::singleShot(int(std::lround(wait * 1000)), [=] {
        if (!held) return;
        // The caret, the typing and the palette come first, for the scripted runs as for a still.
        if (focus) Command::perform(Command::find);
        // Printed before the text goes in, so that it can be held against the line `finish` prints
        // after typing.
        if (type) {
            RunEnd::say("[toolbar] before typing: full view " + fullViewText());
            Command::perform(Command::find);
            // Leaves the find command 300 ms to bring up its field before the text goes to
            // whatever has the focus.
            QTimer::singleShot(300, [text = *type, typeReturn] { typeIntoField(text, typeReturn); });
        }
        // The palette's rows follow its text alone, so it opens over the library once it is read.
        const auto read = [=] { return modelPointer->reading().has_value(); };
        // Opening the palette waits on its own, and the code below does not wait for it here;
        // wordsIndexed does that for a still.
        if (palette)
            SelfTest::whenHolds(read, SelfTest::kPatience, [=] {
                if (held) PaletteProbes::openForStill(held.data(), *palette, paletteKeyRun);
            });
        // Each scripted run returns from its branch, as the rest opens a card and starts the
        // still, which would close the menus and quit under the running probe.
        if (name == "panel-kept") {
            KeptPanelProbe::run(held.data(), *modelPointer, [=] {
                finishWith();
                QCoreApplication::quit();
            });
            return;
        }
        if (name == "toolbar-focus") {
            FocusProbe::run(held.data(), *modelPointer, path, captureWindow, [=] {
                finishWith();
                QCoreApplication::quit();
            });
            return;
        }
        if (name == "toolbar-clicks") {
            ToolbarClickChecks::checkToolbarClicks(held.data(), *modelPointer, environment, finishWith);
            return;
        }
        if (name == "toolbar-keys") {
            ToolbarKeyChecks::run(held.data(), *modelPointer, [=] {
                finishWith();
                QCoreApplication::quit();
            });
            return;
        }
        const int tool = toolFor(name);
        // The hook is empty until a toolbar sets one, so it is tested before the call.
        if (tool <= 2 && ToolbarView::openHook()) ToolbarView::openHook()(ToolbarTool(tool));
        // The palette answers from the index of words the window's search reads, which it makes or
        // waits for when it is asked: the picture waits until the palette is open over the library's
        // reading and the index is there.
        const auto wordsIndexed = [=] {
            // Without a palette this holds at once. Otherwise the order matters: the index is
            // asked only after the library is read and the palette is open.
            return !palette ||
                   (read() && CommandPalette::shared().isOpen() && modelPointer->searchIndex()->findsWords());
        };
        SelfTest::whenHolds(wordsIndexed, SelfTest::kPatience, [=] {
            // Typing begins at 300 ms and its Return comes at about 600 ms, so the longer wait
            // lets both land before the picture is taken.
            QTimer::singleShot(paletteKeys || type ? 1500 : 500,
                               [=] { finish(held, *modelPointer, path, tool, saved, type.has_value(), focus); });
        });
    });
}

// Plays the steps one after another: the step's delay, then the wait for its condition, then its
// action, and only then the next step. Past the last index it simply returns and does not quit, so
// a list that should end the program needs a step for that.
void runSteps(const std::shared_ptr<SnapshotSteps>& steps, std::size_t index) {
    if (index >= steps->list.size()) return;
    const SnapshotStep& step = steps->list[index];
    // Starts before the delay, so the time noted for the condition includes it.
    auto since = std::make_shared<SelfTest::OwnTime>();
    // Shared, because the condition's closure writes it and the one that runs the action reads it.
    // It stays empty when the step has no condition or the condition never held.
    auto readyAt = std::make_shared<std::optional<double>>();
    const auto ready = [steps, readyWhen = step.readyWhen, since, readyAt] {
        // A list that is no longer live counts as ready, which ends the wait at once and lets the
        // test below quit.
        if (!readyWhen || !steps->live()) return true;
        if (!readyWhen()) return false;
        *readyAt = since->seconds();
        return true;
    };
    QTimer::singleShot(int(std::lround(step.delay * 1000)), qApp, [steps, index, ready, readyAt] {
        SelfTest::whenHolds(
            ready, SelfTest::kPatience,
            [steps, index, readyAt] {
                if (!steps->live()) {
                    QCoreApplication::quit();
                    return;
                }
                // Set before the action, so that the action can read how long its own step took to
                // get ready.
                steps->readyAfter = *readyAt;
                steps->list[index].action();
                runSteps(steps, index + 1);
            },
            kStepLook);
    });
}

} // namespace roza::ToolbarSnapshot
