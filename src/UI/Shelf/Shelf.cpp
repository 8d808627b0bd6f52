/*
 * Runs the drop shelf's life on screen and supplies the services its model works through. The drag
 * watch's hooks lead to show and dragEnded, and the model asks for a hide through a service set in
 * the constructor. Two counters keep late callbacks harmless: generation_ changes with each show
 * and voids planned hides, while fadeTurn_ changes with each fade and voids the callbacks of an
 * older one. A hide's follow-up waits in afterHide_ until the fade ends or a new show runs it
 * early. Sends and thumbnails work on a pool thread and post their results back to the main one.
 */
#include "UI/Shelf/Shelf.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "desktop/DesktopAppearance.h"
#include "desktop/WindowOpacity.h"
#include "intake/Importer.h"
#include "kit/design/Spring.h"
#include "kit/Fade.h"
#include "kit/KitTimers.h"
#include "kit/Sounds.h"
#include "kit/Toasts.h"
#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "prefs/Command.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/DropRead.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Notch/NotchWindow.h"
#include "UI/Notch/plain/NotchCenter.h"
#include "UI/Shelf/plain/ShelfPlace.h"
#include "UI/Shelf/ShelfPanel.h"
#include "UI/Shelf/ShelfWatch.h"

#include <cmath>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>

namespace roza {

namespace fs = std::filesystem;

namespace {

Sounds::Sound soundNamed(std::string_view name) {
    if (name == "success") return Sounds::Sound::success;
    if (name == "error") return Sounds::Sound::error;
    // Any name other than the two above plays the loading sound.
    return Sounds::Sound::loading;
}

NotchRules::Frame frameOf(const QRect& rect) {
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

// The drop as the importer takes it: the reading the panel kept, with the item's own paths.
DropSnapshot snapshotOf(const ShelfDrop& drop) {
    DropSnapshot snapshot;
    // The pointer form of any_cast gives null for a value of another type where the reference form
    // would throw, so such a drop is rebuilt from its separate fields below.
    const auto* whole = drop.whole ? std::any_cast<DropSnapshot>(drop.whole.get()) : nullptr;
    if (whole) snapshot = *whole;
    // Set in both cases, since the kept reading may cover a whole drag while this item must save
    // just its own paths.
    snapshot.read.paths = drop.paths;
    if (!whole) {
        snapshot.read.uris = drop.uris;
        snapshot.read.html = drop.html;
        snapshot.read.types = drop.types;
        snapshot.read.text = drop.text;
        snapshot.imagePath = drop.imagePath;
    }
    return snapshot;
}

ShelfSend::Outcome outcomeOf(const DropOutcome& outcome) {
    using Kind = ShelfSend::Outcome::Kind;
    if (const auto* saved = outcome.savedCase()) return {Kind::saved, saved->items, {}, {}};
    // The tokens name the copies the importer holds back as repeats; importRun lets them go once
    // all chunks are through.
    if (outcome.duplicateCase()) return {Kind::already, {}, outcome.tokens(), {}};
    const auto* nothing = outcome.nothingCase();
    return ShelfSend::Outcome::failedWith(nothing ? nothing->text : std::string(ShelfSend::failedDrop));
}

// Saves the drops chunk by chunk: a chunk of files in one call, one outcome per path; a web or
// text drag alone. A call that fails fails every item of its chunk.
ShelfSend::Tally importChunks(const std::vector<ShelfDrop>& drops, const std::vector<ShelfSend::Range>& chunks,
                              const DropImporter& importer, const std::optional<std::string>& board,
                              const std::function<void(std::size_t, std::size_t, bool)>& progress) {
    ShelfSend::Tally tally;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const ShelfSend::Range chunk = chunks[k];
        std::vector<ShelfSend::Outcome> outcomes;
        try {
            // The first drop decides for the whole chunk, so a chunk must not mix files with other
            // drags. A chunk without paths must hold one drop, because one outcome is all it
            // yields.
            if (!drops[chunk.first].paths.empty()) {
                std::vector<std::string> paths;
                for (std::size_t at = chunk.first; at < chunk.first + chunk.count; ++at)
                    paths.insert(paths.end(), drops[at].paths.begin(), drops[at].paths.end());
                for (const DropOutcome& outcome : importer.saveEachFile(paths, board))
                    outcomes.push_back(outcomeOf(outcome));
            } else {
                outcomes.push_back(outcomeOf(importer.importDrop(snapshotOf(drops[chunk.first]), board)));
            }
        } catch (const std::exception&) {
            // Emptied so that the size check below replaces the results of the whole chunk.
            outcomes.clear();
        }
        // Keeps the tally in step with the drops: outcomes are matched by position, so a chunk of
        // three that came back with two outcomes is recorded as three failures and the chunks
        // after it keep their places.
        if (outcomes.size() != chunk.count)
            outcomes.assign(chunk.count, ShelfSend::Outcome::failedWith(std::string(ShelfSend::failedDrop)));
        const bool savedSomething = std::any_of(outcomes.begin(), outcomes.end(), [](const auto& outcome) {
            return outcome.kind == ShelfSend::Outcome::Kind::saved;
        });
        for (auto& outcome : outcomes) tally.outcomes.push_back(std::move(outcome));
        // Told after failed chunks too, with k counted from zero: the first of four chunks reports
        // 0 of 4.
        if (progress) progress(k, chunks.size(), savedSomething);
    }
    return tally;
}

ShelfModel::Services shelfServices() {
    ShelfModel::Services services;
    services.after = [](double seconds, std::function<void()> work) { KitTimers::after(seconds, std::move(work)); };
    services.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    services.play = [](std::string_view sound, double volume) {
        const Sounds::Sound which = soundNamed(sound);
        Sounds::onMain([which, volume](Sounds& sounds) { sounds.playSound(which, volume); });
    };
    services.toast = [](const std::string& text) {
        Toasts::shared().show(text, Toasts::Tone::defaultTone, std::string("Got it"), 6.0, Toasts::noAction);
    };
    services.library = [] { return KnownLibrary::writableLibraryRoot(); };
    services.boards = []() -> std::vector<std::string> {
        const auto root = KnownLibrary::writableLibraryRoot();
        // No library and an unreadable manifest both give an empty list, which the board menu
        // shows as a note.
        if (!root) return {};
        try {
            return LibraryReading(*root).manifest().folders;
        } catch (const std::exception&) {
            return {};
        }
    };
    services.fileFacts = ShelfModel::FileFacts::of;
    services.drawThumb = [](const std::string& picture,
                            std::function<void(std::shared_ptr<const Picture::Pixels>)> done) {
        // The picture is read on a pool thread so a large file does not stall the drag; done runs
        // on the main thread, where the model lives.
        ThreadPool::userInitiated().async([picture, done = std::move(done)] {
            std::shared_ptr<const Picture::Pixels> thumb = ShelfModel::filePicture(picture);
            MainActor::post([done, thumb] { done(thumb); });
        });
    };
    services.importRun = [](std::vector<ShelfDrop> drops, std::vector<ShelfSend::Range> chunks, fs::path root,
                            std::optional<std::string> board,
                            std::function<void(std::size_t, std::size_t, bool)> progress,
                            std::function<void(ShelfSend::Tally)> done) {
        ThreadPool::userInitiated().async([drops = std::move(drops), chunks = std::move(chunks), root, board,
                                           progress = std::move(progress), done = std::move(done)] {
            // Holding progress by reference is enough here because importChunks returns before
            // this closure ends. The posted work may run after that, so it takes its own copy.
            const auto onMain = [&progress](std::size_t k, std::size_t total, bool savedSomething) {
                MainActor::post([progress, k, total, savedSomething] { progress(k, total, savedSomething); });
            };
            // A send asks nothing: the repeats it holds back are let go below, so the window is not
            // told of them (its "Replace" would find nothing left to save).
            const Importer::HeldBackUnannounced settledHere;
            ShelfSend::Tally tally = importChunks(drops, chunks, DropImporter(root), board, onMain);
            // The repeats are let go before done is posted, so the send is reported finished only
            // after the attempt to release them. A failure here leaves the tally as it is.
            if (const auto held = tally.held(); !held.empty()) {
                try {
                    Importer(root).discardPending(held, false);
                } catch (const std::exception&) {
                    // A held-back copy that cannot be released stays in "pending/" for the next start.
                }
            }
            MainActor::post([done, tally = std::move(tally)] { done(tally); });
        });
    };
    services.reload = [] { Command::perform(Command::reload); };
    services.bumpBadge = [](int count) { bumpDockBadge(count); };
    services.showSaved = [](const LibraryItem& item, const fs::path& root) {
        NotchCenter::shared().showSaved(item, root);
    };
    return services;
}

} // namespace

ShelfModel::Services Shelf::services() { return shelfServices(); }

// These two services are set here because they need the instance. The model may call them at any
// time, which is sound for the shared shelf since it is never destroyed.
Shelf::Shelf() : model_(std::make_unique<ShelfModel>(shelfServices())) {
    model_->services().holding = [this](bool held) { holding_ = held; };
    model_->services().hide = [this](std::function<void()> then) { hide(std::move(then)); };
}

Shelf& Shelf::shared() {
    static Shelf* shelf = new Shelf(); // kept for the process, as its panel is
    return *shelf;
}

// The hooks look the shelf up when they fire, so installing them makes neither the shelf nor its
// panel.
void Shelf::install() {
    ShelfWatch::summonHook() = [](double x, double y) { Shelf::shared().show(x, y); };
    ShelfWatch::dragEndedHook() = [] { Shelf::shared().dragEnded(); };
    NotchWindow::shelfWatchHooks().warmUp = [] { Shelf::shared().prewarm(); };
}

// Makes the panel on first use, together with its appearance watch and the timer that steps the
// fade in. The panel pointer must be set before applyAppearance, which does nothing without it.
ShelfPanel& Shelf::panel() {
    if (!panel_) {
        panel_ = new ShelfPanel(*model_, [this] { movedByHand_ = true; });
        // The desktop's setting is read once here, never at a show (asking the portal may take half a
        // second, and a show comes in the middle of a drag), and then taken from each change it
        // announces, as the change tells it, without asking again.
        dark_ = macAppearanceIsDark();
        applyAppearance();
        appearanceWatch_ = observeMacAppearance([this] {
            dark_ = appearanceWatch_->isDark();
            applyAppearance();
        });
        // The timer is a child of the panel and has no field of its own: fadeIn finds it by this
        // object name, so the two names must stay the same. It stops itself on the first tick
        // after the spring has come to rest.
        auto* ticker = new QTimer(panel_);
        ticker->setObjectName(QStringLiteral("shelf-fade"));
        ticker->setInterval(16);
        QObject::connect(ticker, &QTimer::timeout, panel_, [this, ticker] {
            if (!springFade_.running()) {
                ticker->stop();
                return;
            }
            const double now = FrameClock::now();
            // The spring gets the present time and the time the next tick is due, 0.016 s later.
            WindowOpacity::set(*panel_, springFade_.step(now, now + ticker->interval() / 1000.0));
        });
    }
    return *panel_;
}

void Shelf::applyAppearance() {
    if (panel_) panel_->setAppearance(dark_ ? Appearance::dark : Appearance::light);
}

// Starts from the opacity the panel has now, so a show in the middle of a fade out turns round
// without a jump. The panel must exist already.
void Shelf::fadeIn() {
    ++fadeTurn_; // a fade out still running stops here
    springFade_.fadeIn(panel_->windowOpacity(), 0.14, nullptr);
    if (auto* ticker = panel_->findChild<QTimer*>(QStringLiteral("shelf-fade"))) ticker->start();
}

// Fades from the present opacity to zero and calls done only if no other fade has begun. With turn
// 5 here, a fadeIn makes the counter 6; the animation still runs to its end, but its callbacks see
// 5 against 6, change nothing and drop done.
void Shelf::fadeOut(double seconds, std::function<void()> done) {
    // The spring must stop first, or its timer and this animation would both write the opacity.
    springFade_.stop();
    const long turn = ++fadeTurn_;
    auto* fade = new QVariantAnimation(panel_);
    fade->setStartValue(panel_->windowOpacity());
    fade->setEndValue(0.0);
    fade->setDuration(int(seconds * 1000));
    fade->setEasingCurve(easingCurve(TimingCurve::dismiss()));
    QObject::connect(fade, &QVariantAnimation::valueChanged, panel_, [this, turn](const QVariant& value) {
        if (turn == fadeTurn_) WindowOpacity::set(*panel_, value.toDouble());
    });
    QObject::connect(fade, &QVariantAnimation::finished, panel_, [this, turn, done = std::move(done)] {
        if (turn == fadeTurn_ && done) done();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Turns the point and the screen's usable area into the upward form, lets ShelfPlace choose the
// panel frame there, and turns that back into desktop coordinates for the move. All turns use the
// main screen's height, even when the card goes on another screen.
void Shelf::placeCard(double x, double y, const QScreen& screen) {
    // The shelf's arithmetic counts upwards from the bottom of the main screen.
    const double mainHeight = QGuiApplication::primaryScreen()->geometry().height();
    const NotchRules::Frame visible = NotchRules::flipped(frameOf(screen.availableGeometry()), mainHeight);
    const NotchRules::Frame point = NotchRules::flipped({x, y, 0, 0}, mainHeight);
    const NotchRules::Frame panelFrame =
        NotchRules::flipped(ShelfPlace::place(point.x, point.y, visible).panel, mainHeight);
    panel_->move(int(std::lround(panelFrame.x)), int(std::lround(panelFrame.y)));
}

// A point at x = -0.5 floors to -1, which is off a screen that starts at 0; a plain int cast would
// give 0 and count it as on.
QScreen* Shelf::screenForPoint(double x, double y) {
    // The pixel the point falls in: half a point left of a screen is off it.
    return QGuiApplication::screenAt(QPoint(int(std::floor(x)), int(std::floor(y))));
}

void Shelf::show(double x, double y) {
    // Must come before anything else: it voids a fade's end and a drag-end timer planned for the
    // earlier show.
    ++generation_;
    // A follow-up still waiting runs before the model is prepared, so the reset of a clear cannot
    // wipe what prepareToShow sets up. The exchange empties the member before the call, so the
    // follow-up may itself hide or show without running twice.
    if (afterHide_) std::exchange(afterHide_, nullptr)();
    ShelfPanel& shown = panel();
    applyAppearance();
    model_->prepareToShow();
    QScreen* screen = screenForPoint(x, y);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // A hidden panel is placed anew at each show; a visible one follows the pointer unless the
    // user has moved it. With no screen at all it stays where it is.
    if (screen && (!shown.isVisible() || !movedByHand_)) {
        movedByHand_ = false;
        placeCard(x, y, *screen);
    }
    // The last hide switched the mouse off, and a panel caught in mid-fade is still visible, so
    // this is done in both cases.
    shown.takeMouse(true);
    if (!shown.isVisible()) {
        // Opacity and scale are set before the window appears, so its first frame is not drawn at
        // full strength.
        WindowOpacity::set(shown, 0);
        shown.scaleCard(1, 0);
        shown.show();
    } else if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        shown.raise();
    }
    if (shown.windowOpacity() < 1) fadeIn();
}

// Ends the hold at once but keeps the panel visible until the fade is over. The follow-up runs
// immediately when there is nothing on screen to fade, so a caller must be ready for it to run
// before this returns.
void Shelf::hide(std::function<void()> then) {
    holding_ = false;
    if (!panel_ || !panel_->isVisible()) {
        if (then) then();
        return;
    }
    const long generation = generation_;
    afterHide_ = std::move(then);
    const bool done = model_->phase() == ShelfModel::Phase::done;
    // A finished send shrinks the card a little as it goes.
    if (done) panel_->scaleCard(0.94, 0.14, TimingCurve::dismiss());
    fadeOut(done ? 0.14 : 0.1, [this, generation] {
        if (generation != generation_) return; // shown again meanwhile: that show ran the follow-up
        panel_->hide();
        panel_->takeMouse(false);
        panel_->scaleCard(1, 0);
        movedByHand_ = false;
        // Last, so that the follow-up finds the panel hidden and its mouse, scale and hand mark
        // reset.
        if (afterHide_) std::exchange(afterHide_, nullptr)();
    });
}

void Shelf::hideNow() {
    holding_ = false;
    if (panel_) {
        // The new turn silences a fade out still running, so its end cannot run the follow-up a
        // second time.
        ++fadeTurn_;
        springFade_.stop();
        panel_->hide();
        panel_->takeMouse(false);
        panel_->scaleCard(1, 0);
    }
    if (afterHide_) std::exchange(afterHide_, nullptr)();
}

void Shelf::dragEnded() {
    if (!panel_ || !panel_->isVisible()) return;
    const long generation = generation_;
    // Both conditions are tested when the timer fires, not when the drag ends. A drop that is
    // taken in during the 0.8 s sets the hold and keeps the shelf, and a second shake changes the
    // generation, so the old timer cannot hide the new show.
    KitTimers::after(emptyStays, [this, generation] {
        if (generation == generation_ && !holding_) hide();
    });
}

void Shelf::prewarm() {
    if (panel_) return;
    ShelfPanel& made = panel();
    // Placed as a show at the main screen's bottom-left corner would place it, and drawn aside: an
    // unseen window shown at no opacity still shows whole on a desktop without a compositor.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // As a QRectF, top plus height is the true lower edge: an area 1040 high from 0 gives
        // 1040, where QRect's bottom() would give 1039.
        const QRectF visible(screen->availableGeometry());
        placeCard(visible.left(), visible.top() + visible.height(), *screen);
    }
    made.drawUnseen();
}

} // namespace roza
