/*
 * Drives the app's own window through a web page opened in the full view, then prints how it went
 * and quits the application. A run waits for the link to open, then either saves a picture of the
 * window with the live page painted in, or plays a chain of typed keys and checks what the page
 * does after them. Both are chains of callbacks on timers and waits, so the window and the link
 * are held weakly and tested again after a wait. The test pages and the memory probe are separate
 * entry points; the probe opens and closes an item at set times and prints how many web views are
 * left.
 */
#include "selftest/probes/WebPageSnapshot.h"

#include "app/MainWindow.h"
#include "base/Environment.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/MainWindowSlot.h"
#include "model/AppModel.h"
#include "platform/ConnectOverride.h"
#include "platform/NetGuard.h"
#include "selftest/FakeChatTransport.h"
#include "selftest/Fixtures.h"
#include "selftest/SelfTest.h"
#include "selftest/TestPages.h"
#include "shell/Snapshot.h"
#include "UI/FullView/Viewer.h"
#include "UI/Link/LinkViewModel.h"
#include "UI/Link/VideoTalk.h"
#include "UI/WebPage/plain/WebAddressRules.h"
#include "UI/WebPage/WebPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>

namespace roza::WebPageSnapshot {

namespace {

void say(const std::string& line) { RunEnd::say("[webpage] " + line); }

// Every run ends in the ordinary way, whatever it found: its lines say how it went.
void quit() { RunEnd::quitSoon(); }

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new phase here. The return after it covers a value outside the enumerators.
const char* phaseName(WebPage::Phase phase) {
    switch (phase) {
    case WebPage::Phase::idle:
        return "idle";
    case WebPage::Phase::loading:
        return "loading";
    case WebPage::Phase::ready:
        return "ready";
    case WebPage::Phase::stuck:
        return "stuck";
    case WebPage::Phase::refused:
        return "refused";
    }
    return "idle";
}

// Whether waiting longer is pointless. A link that has gone counts as settled, so the wait ends
// and the caller's own null test reports it; idle and loading keep the wait going.
bool settled(const QPointer<LinkViewModel>& link) {
    if (!link) return true;
    const WebPage::Phase phase = link->page().phase();
    return phase == WebPage::Phase::ready || phase == WebPage::Phase::stuck || phase == WebPage::Phase::refused;
}

void focusAddressField(QWidget* window) {
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        if (field->isReadOnly() || !field->isEnabled() || !field->isVisible()) continue;
        if (!field->text().contains(QStringLiteral("://"))) continue;
        field->setFocus(Qt::OtherFocusReason);
        say("address focused");
        return;
    }
    say("no address field to focus");
}

// Saves the window's picture with the live page painted over its place, then quits. Without a live
// page in this window the plain window picture is saved instead. The pointers are weak because the
// call comes from a timer, by which time either object may be gone.
void takePicture(QPointer<QWidget> window, QPointer<LinkViewModel> link, QString path) {
    if (!window) {
        RunEnd::endWith("no window");
        return;
    }
    // The window as it draws itself, at its own scale, the live page drawn over it below: no snapshot
    // setting of another run (ROZA_SNAPSHOT_SCALE, ROZA_SNAPSHOT_COMPOSITED) changes it.
    auto picture = std::make_shared<QImage>(Snapshot::windowPicture(*window, Snapshot::Scale::own));
    if (picture->isNull()) {
        RunEnd::endWith("no window");
        return;
    }
    // The shared ending of both ways out. It copies the shared pointer, which keeps the image
    // alive until the page has answered or the timer has fired.
    auto finish = [picture, path](const std::string& note) {
        if (!note.empty()) say(note);
        writePicture(*picture, path); // a picture that cannot be written is missing; the line still says where
        say("→ " + path.toStdString());
        quit();
    };
    QWidget* view = link ? link->page().view() : nullptr;
    // The page must sit in the pictured window, or mapping its corner into that window below would
    // mean nothing. A hidden view, or one at most 1 point wide, has nothing to show.
    if (!view || view->window() != window.data() || !view->isVisible() || view->width() <= 1) {
        finish("no live page on screen");
        return;
    }
    QPointer<QWidget> held(view);
    // Shared between the copies of the lambda held by the script's answer and by the timer. A
    // plain bool captured by value would give each copy its own flag, and the run would draw and
    // finish twice.
    auto drawn = std::make_shared<bool>(false);
    auto draw = [held, window, picture, finish, drawn] {
        if (*drawn) return;
        *drawn = true;
        // The view can be deleted while the script's answer is awaited. The picture is then saved
        // without the page, and the run still ends.
        if (held && window) {
            const QPixmap page = held->grab();
            // The target is in the window's points while the source rectangle below is in the
            // grabbed pixels. At a scale of 2, a view of 800×600 points grabs 1600×1200 pixels,
            // which are drawn back into 800×600.
            const QRectF rect(QPointF(held->mapTo(window.data(), QPoint(0, 0))), QSizeF(held->size()));
            if (!page.isNull()) {
                QPainter painter(picture.get());
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // Only the two lower corners come out rounded: the clip reaches 32 points above the page.
                QPainterPath clip;
                // For a page from y 100 to y 700 the clip runs from 68 to 700. With a radius of 16
                // its upper curves end at 84, above the page, so the page's top corners stay
                // square.
                clip.addRoundedRect(rect.adjusted(0, -32, 0, 0), 16, 16);
                painter.setClipPath(clip);
                painter.drawPixmap(rect, page, QRectF(page.rect()));
                painter.end();
                say("page drawn at " + std::to_string(int(rect.x())) + "," + std::to_string(int(rect.y())) + " " +
                    std::to_string(int(rect.width())) + "×" + std::to_string(int(rect.height())));
            }
        }
        finish("");
    };
    // innerWidth counts the scrollbar and clientWidth does not: 1000 − 985 gives a lane of 15
    // points, and a scrollbar that floats over the page gives 0. The answer arrives later, so
    // drawing hangs on it.
    link->page().runScript("window.innerWidth - document.documentElement.clientWidth", [draw](const QVariant& lane) {
        say("scrollbar lane " + (lane.isValid() ? lane.toString().toStdString() : "none") + " points");
        draw();
    });
    QTimer::singleShot(3000, [draw] { draw(); }); // a page that never answers the script is drawn all the same
}

// Prepares the page for its picture in a fixed order: load another address if asked, wait for the
// page to settle, report it, wait for captions, set the inspector, focus the address field, then
// take the picture.
void pictureRun(QPointer<QWidget> window, QPointer<LinkViewModel> link, QString path, EnvironmentTable environment) {
    auto settle = [window, link, path, environment] {
        SelfTest::whenHolds(
            [link] { return settled(link); }, SelfTest::kPatience,
            [window, link, path, environment] {
                // The wait also ends when the link goes away, so the link is tested before its
                // page is touched.
                if (!link) {
                    say("no link opened (ROZA_FULLVIEW on a link?)");
                    quit();
                    return;
                }
                const WebPage& page = link->page();
                say(std::string("phase ") + phaseName(page.phase()) + ", progress " +
                    Snapshot::decimal(page.progress()) + ", address " + page.address() + ", back " +
                    (page.canBack() ? "true" : "false"));
                // Reached directly or after the wait for captions, during which the link may have
                // closed, hence the fresh test.
                auto afterCaptions = [window, link, path, environment] {
                    if (!link) return quit();
                    if (VideoTalk* talk = link->talk()) say("captions " + talk->captions().description());
                    // Unset leaves the inspector as it is; "open" opens it and any other value
                    // closes it. The cast gives null when the window is gone or is not the main
                    // window, and the setting is then skipped.
                    const auto inspector = processEnvironmentValue("ROZA_SNAPSHOT_INSPECTOR", environment);
                    if (auto* main = qobject_cast<MainWindow*>(window.data()); inspector && main)
                        main->model().setInspectorOpen(*inspector == "open");
                    const bool focus = processEnvironmentValue("ROZA_WEBPAGE_FOCUS", environment) == "1";
                    // The steps add up: with focus asked for, 500 ms pass before the field is
                    // focused and 800 ms more before the picture, 1300 ms in all. Without it the
                    // picture comes after about 800 ms.
                    QTimer::singleShot(focus ? 500 : 0, [window, link, path, focus] {
                        if (focus && window) focusAddressField(window.data());
                        QTimer::singleShot(800, [window, link, path] { takePicture(window, link, path); });
                    });
                };
                // When ROZA_VIDEOTALK is "looking" the search for captions is itself what the
                // picture may show, so the run does not wait for it to end.
                const bool wait = processEnvironmentValue("ROZA_VIDEOTALK", environment) != "looking" && link->talk() &&
                                  link->talk()->captions().kind == TalkCaptions::Kind::looking;
                if (!wait) return afterCaptions();
                SelfTest::whenHolds(
                    [link] {
                        // A link or a talk that disappears ends the wait too, as no captions can
                        // come from it any more.
                        return !link || !link->talk() || link->talk()->captions().kind != TalkCaptions::Kind::looking;
                    },
                    SelfTest::kPatience, afterCaptions);
            });
    };
    const auto go = processEnvironmentValue("ROZA_WEBPAGE_GO", environment);
    if (!go) return settle();
    // The page the link opened with is given time to settle before the new address is loaded over
    // it; settle then waits again for the phase and goes on to the picture.
    SelfTest::whenHolds([link] { return settled(link); }, SelfTest::kPatience,
                        [link, go, settle] {
                            if (link) link->page().load(*go);
                            settle();
                        });
}

// A Ctrl key press and release, posted to the end of the application's queue as typed keys are.
void pressCommandKey(QWidget* window, int key, const QString& characters) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = window;
    if (!target) return;
    // Stamped with the uptime, as typed keys are: the key monitors tell one press from the next by
    // its stamp as well as its address, which a new event may share with the last one.
    const auto uptime = quint64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // Press and release carry the same stamp. The events are made with new because postEvent takes
    // them over and the queue deletes them after delivery.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        auto* event = new QKeyEvent(type, key, Qt::ControlModifier, characters);
        event->setTimestamp(uptime);
        QApplication::postEvent(target, event);
    }
}

// The name for the picture of the refused page, beside the path the run was given: "shot.png"
// becomes "shot-refused.png". A path without ".png" comes back unchanged.
QString refusedPath(const QString& path) {
    QString out = path;
    out.replace(QStringLiteral(".png"), QStringLiteral("-refused.png"));
    return out;
}

// The state the key steps share. Their callbacks hold it by shared pointer, so it lives as long as
// a step is pending. It holds the link weakly: a strong hold would keep the web view alive and
// spoil the last check.
struct KeyRun {
    QPointer<QWidget> window;
    QPointer<LinkViewModel> link;
    QString path;
    int failures = 0;
    // The addresses of the opening page and of the page its link leads to. Back must return to the
    // first and Forward to the second.
    std::string first;
    std::string second;
    // Set once the page is seen loading during the reload, and not cleared again. Ready alone
    // proves nothing there, since the page is ready before the key is pressed too.
    bool sawLoading = false;

    // Null once the link has closed. The helpers below build on this, so after that the address
    // reads as empty, a phase test is false and a script is skipped.
    WebPage* page() const { return link ? &link->page() : nullptr; }
    std::string address() const { return page() ? page()->address() : std::string(); }
    std::string shortAddress() const { return WebPageRules::shortAddress(address()); }
    // A failed check is counted and the run goes on, so later steps still report and the closing
    // line gives the number of failures.
    void check(const std::string& label, bool ok) {
        say(std::string(ok ? "✓ " : "✗ ") + label);
        if (!ok) ++failures;
    }
    bool phaseIs(WebPage::Phase phase) const { return page() && page()->phase() == phase; }
    void script(const std::string& text) {
        if (page() && page()->view()) page()->runScript(text);
    }
};

// Plays the steps one inside the other: a key is posted, its effect awaited, then checked. A check
// repeats the awaited condition instead of taking the end of the wait as success. A step relies on
// where the one before left the page, so their order matters.
void keySteps(std::shared_ptr<KeyRun> run) {
    using P = WebPage::Phase;
    // Taken before the page is ready, so the later comparisons count on the address staying the
    // same while it loads.
    run->first = run->address();
    SelfTest::whenHolds(
        [run] { return run->phaseIs(P::ready); }, SelfTest::kPatience,
        [run] {
            run->check("the page opened (" + run->shortAddress() + ")", run->phaseIs(P::ready));
            run->check("the address shows the page", !run->address().empty());
            pressCommandKey(run->window, Qt::Key_BracketLeft, QStringLiteral("["));
            // The expected result is that nothing changes, which leaves no condition to wait for;
            // a fixed half second gives the key time to be handled.
            QTimer::singleShot(500, [run] {
                run->check("⌘[ with no page behind keeps the link open", Viewer::shared().fullID().has_value());
                // The opened page must hold a link with the id "next" that leads to a different
                // address, as the next wait asks for both a changed address and a page to go back
                // to.
                run->script("document.querySelector('a#next').click()");
                SelfTest::whenHolds(
                    [run] { return run->page() && run->page()->canBack() && run->address() != run->first; },
                    SelfTest::kPatience,
                    [run] {
                        run->check("a link inside the page moved it on, Back is on (" + run->shortAddress() + ")",
                                   run->page() && run->page()->canBack());
                        run->second = run->address();
                        pressCommandKey(run->window, Qt::Key_BracketLeft, QStringLiteral("["));
                        SelfTest::whenHolds(
                            [run] { return run->address() == run->first && run->phaseIs(P::ready); },
                            SelfTest::kPatience,
                            [run] {
                                run->check("⌘[ went back a page", run->address() == run->first);
                                run->check("Forward is on after going back", run->page() && run->page()->canForward());
                                pressCommandKey(run->window, Qt::Key_BracketRight, QStringLiteral("]"));
                                SelfTest::whenHolds(
                                    [run] { return run->address() == run->second && run->phaseIs(P::ready); },
                                    SelfTest::kPatience,
                                    [run] {
                                        run->check("⌘] went forward again", run->address() == run->second);
                                        // Every phase from now on counts, so a very short loading is not missed.
                                        auto watch = std::make_shared<QMetaObject::Connection>();
                                        // Connected before the key is pressed. The wait's own
                                        // condition could look before and after a brief loading
                                        // and miss it, while the signal reports the change itself.
                                        if (WebPage* page = run->page()) {
                                            if (page->phase() == P::loading) run->sawLoading = true;
                                            *watch = QObject::connect(page, &WebPage::changed, page, [run] {
                                                if (run->phaseIs(P::loading)) run->sawLoading = true;
                                            });
                                        }
                                        pressCommandKey(run->window, Qt::Key_R, QStringLiteral("r"));
                                        SelfTest::whenHolds(
                                            [run] { return run->sawLoading && run->phaseIs(P::ready); },
                                            SelfTest::kPatience,
                                            [run, watch] {
                                                // The connection is shared so that this later
                                                // callback can end it. Left in place, it would keep
                                                // the run's state alive until the page is destroyed.
                                                // If there was no page, the connection is empty and
                                                // disconnecting does nothing.
                                                QObject::disconnect(*watch);
                                                run->check("⌘R reloaded the page (loading, then ready)",
                                                           run->sawLoading && run->phaseIs(P::ready));
                                                run->script("location.href = 'http://10.0.0.1/'");
                                                SelfTest::whenHolds(
                                                    [run] { return run->phaseIs(P::refused); }, SelfTest::kPatience,
                                                    [run] {
                                                        run->check(
                                                            "a private address is refused: \"Can't reach that link\"",
                                                            run->phaseIs(P::refused));
                                                        // Half a second passes between the refusal and the
                                                        // picture, so the window can redraw. The picture has
                                                        // to come before Ctrl+W, which closes the link and
                                                        // takes the refusal off the screen.
                                                        QTimer::singleShot(500, [run] {
                                                            // Written without a line: a failed write is
                                                            // ignored, and the picture is the run's output.
                                                            if (run->window)
                                                                writePicture(Snapshot::windowPicture(
                                                                                 *run->window, Snapshot::Scale::own),
                                                                             refusedPath(run->path));
                                                            pressCommandKey(run->window, Qt::Key_W,
                                                                            QStringLiteral("w"));
                                                            SelfTest::whenHolds(
                                                                [] { return !Viewer::shared().fullID(); },
                                                                SelfTest::kPatience,
                                                                [run] {
                                                                    // Both halves matter: an empty full view alone would
                                                                    // also pass if the key had closed the whole window.
                                                                    run->check("⌘W closed the link, not the window",
                                                                               !Viewer::shared().fullID() &&
                                                                                   run->window &&
                                                                                   run->window->isVisible());
                                                                    // Closing the link and letting its web view go are
                                                                    // waited for separately, as the view may outlive the
                                                                    // moment the full view reads empty.
                                                                    SelfTest::whenHolds(
                                                                        [] { return WebPage::liveViews() == 0; },
                                                                        SelfTest::kPatience,
                                                                        [run] {
                                                                            // Read once, so the number in the line and the
                                                                            // verdict come from the same count.
                                                                            const int left = WebPage::liveViews();
                                                                            run->check("the web view was let go (" +
                                                                                           std::to_string(left) +
                                                                                           " left)",
                                                                                       left == 0);
                                                                            say(run->failures == 0
                                                                                    ? std::string("keys: all passed")
                                                                                    : "keys: " +
                                                                                          std::to_string(
                                                                                              run->failures) +
                                                                                          " failed");
                                                                            quit();
                                                                        });
                                                                });
                                                        });
                                                    });
                                            });
                                    });
                            });
                    });
            });
        });
}

} // namespace

// Searching backwards from position 0 tests the start of the name alone: "webpage" and
// "webpage-keys" match, "my-webpage" does not. Without a match the result is empty.
std::optional<std::string> wants(const EnvironmentTable& environment) {
    auto name = processEnvironmentValue("ROZA_SNAPSHOT_WINDOW", environment);
    if (name && name->rfind("webpage", 0) == 0) return name;
    return std::nullopt;
}

// Sizes the window first, so the page is laid out at the size asked for, then waits for a link to
// be shown. A missing or unreadable size leaves the window as it is.
void run(QWidget* window, AppModel&, const QString& path, const EnvironmentTable& environment) {
    if (const auto wanted = sizeIn(processEnvironmentValue("ROZA_SNAPSHOT_SIZE", environment)); wanted && window)
        MainWindowSlot::sizeContent(*window, QSizeF(wanted->first, wanted->second));
    QPointer<QWidget> held(window);
    const std::string name = wants(environment).value_or("webpage");
    SelfTest::whenHolds([] { return LinkViewModel::shown() != nullptr; }, 60,
                        [held, path, environment, name] {
                            QPointer<LinkViewModel> link(LinkViewModel::shown());
                            // The wait can run out with no link shown, so the link is fetched and
                            // tested here before either kind of run begins.
                            if (!link) {
                                say("no link opened (ROZA_FULLVIEW on a link?)");
                                quit();
                                return;
                            }
                            // The exact name chooses the keys; another name beginning with
                            // "webpage" gets the picture. Here the address is loaded straight
                            // away, without the first page settling, because the key steps begin
                            // by waiting for a ready page.
                            if (name == "webpage-keys") {
                                if (const auto go = processEnvironmentValue("ROZA_WEBPAGE_GO", environment))
                                    link->page().load(*go);
                                runKeys(held.data(), link.data(), path);
                                return;
                            }
                            pictureRun(held, link, path, environment);
                        });
}

// The state has no owner besides the callbacks of the steps, and is freed when the last of them is
// done.
void runKeys(QWidget* window, LinkViewModel* link, const QString& path) {
    auto run = std::make_shared<KeyRun>();
    run->window = window;
    run->link = link;
    run->path = path;
    keySteps(run);
}

// Starts the local pages at most once. The object is never deleted, so it serves until the process
// ends. If its constructor throws, the pointer stays null and a later call tries again.
void serveTestPages() {
    static SelfTest::TestPages* pages = nullptr;
    if (pages) return;
    try {
        pages = new SelfTest::TestPages;
    } catch (const std::exception& error) {
        say(std::string("✗ the test pages did not start: ") + error.what());
        return;
    }
    if (!pages->waitUntilReady()) {
        say("✗ the test pages are not listening");
        return;
    }
    // Done after the pages listen, since their port is needed here. A failed start returns earlier
    // and leaves connections and name lookups as they were.
    ConnectOverride::push({std::string(SelfTest::kFakePublicHost), pages->port()});
    NetGuard::setResolver(SelfTest::resolveChatHosts);
}

// Reads two times in seconds, "open,leave", both counted from this call. With "5,20" the item
// opens at 5 s, closes at 20 s and the views are counted at about 22 s. True means the timers are
// set; a missing window or an unreadable setting gives false and starts nothing.
bool startMemoryProbe(MainWindow* window) {
    const auto value = Environment::value("ROZA_WEBPAGE_MEMORY");
    if (!value || !window) return false;
    std::vector<double> times;
    std::size_t at = 0;
    // The bound includes the end of the text, so an empty piece after a closing comma is visited
    // and then skipped: "5,20," still gives two times.
    while (at <= value->size()) {
        const std::size_t comma = value->find(',', at);
        const std::string piece = value->substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        double number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // The whole piece must be a number, or it is left out: "20s" stops before the "s", and "
        // 20" fails because from_chars does not skip spaces. So "5, 20" yields one time and the
        // probe does not start.
        if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size()) times.push_back(number);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (times.size() != 2) return false;
    const auto item = integerIn(Environment::value("ROZA_WEBPAGE_ITEM").value_or("0"));
    if (!item) return false;
    const long long index = *item;
    const double open = times[0], leave = times[1];
    QPointer<MainWindow> held(window);
    auto print = [](const std::string& line) { RunEnd::say("[webpage-memory] " + line); };
    QTimer::singleShot(int(std::lround(open * 1000)), [held, index, open, print] {
        if (!held) return;
        // Searched when the timer fires and not at launch, so the index counts within the results
        // of that moment.
        const std::vector<LibraryItem> results = held->model().searchResults();
        // The size is cast to a signed type, so a negative index is compared as negative and not
        // as a huge unsigned number.
        if (index < 0 || index >= (long long)results.size()) {
            print("no item " + std::to_string(index));
            return;
        }
        Viewer::shared().openFull(results[std::size_t(index)].id);
        // The line drops the fraction: an opening at 2.5 s is timed at 2500 ms but printed as
        // "2s".
        print("opened at " + std::to_string((long long)open) + "s");
    });
    // Set alongside the opening timer and not after it, so it closes the full view and prints the
    // count even when no item was opened.
    QTimer::singleShot(int(std::lround(leave * 1000)), [leave, print] {
        Viewer::shared().closeFull(true);
        print("left at " + std::to_string((long long)leave) + "s");
        // Two more seconds let the web view go before it is counted; a count taken right at the
        // close could still include it.
        QTimer::singleShot(2000, [print] { print("web views alive: " + std::to_string(WebPage::liveViews())); });
    });
    return true;
}

} // namespace roza::WebPageSnapshot
