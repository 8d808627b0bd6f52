/*
 * Shows one AI app's state in a settings row and lets the person connect it, remove it or copy
 * what it needs. Everything visible comes from refresh, which reads a fresh AIAppStatus and from
 * it sets the words, the control and the box with a first question. Connecting and removing set
 * working_ and refresh, then write the app's entry on the thread pool and come back to the main
 * thread with the outcome. A failure clears working_ and shows a toast; a success raises the
 * revision, which replaces this row with a new one. Callbacks that finish later therefore hold the
 * row and the settings model through QPointers and check them before use.
 */
#include "UI/Settings/AIAppRow.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "bridge/AIAccess.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/Discard.h"
#include "kit/OpenLink.h"
#include "kit/ScreenKit.h"
#include "kit/Toasts.h"
#include "platform/Places.h"
#include "platform/SecretStore.h"
#include "UI/Settings/AIAccessCard.h"
#include "UI/Settings/ServiceRow.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace roza {

namespace {

constexpr const char* kQuestion = "Find my saved posters in Roza";

// What a server-entry write needs, read on the main thread before it goes to the pool.
struct EntryWrite {
    bool add = true;
    std::string command = AIAppSetup::executablePath();
    std::filesystem::path home = Places::home();
    std::optional<std::string> tool = AIAppSetup::claudeCLIPaths();
    AIAppSetup::App app;
};

// Writes (or removes) the entry on the pool, then hands the writer's message to `done` on the main
// thread.
void writeEntry(EntryWrite write, std::function<void(std::optional<std::string> failure)> done) {
    // Everything the pool needs travels inside the closure, so the work never touches a widget. An
    // empty failure means the entry was written or removed; otherwise it holds the words for the
    // toast.
    ThreadPool::userInitiated().async([write = std::move(write), done = std::move(done)] {
        auto failure = AIAppSetup::writeServerEntry(write.add, write.command, write.home, write.tool, write.app);
        MainActor::post([done, failure] { done(failure); });
    });
}

} // namespace

SettingsWaiting::SettingsWaiting(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setAccessibleName(text_);
}

QSize SettingsWaiting::sizeHint() const {
    // 10 for the ring, 4 for the gap, then the words, which paintEvent starts at 14. Rounding up
    // keeps a fractional text width from losing its last pixel.
    return {int(std::ceil(10 + 4 + TextStyle::callout.withWeight(TextStyle::Weight::semibold).width(text_))), 20};
}

void SettingsWaiting::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Colours::gray9.color(), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the outline, so an 8 point circle set in by 1 covers 10
    // points. In a height of 20 the circle starts at 6 and the ink reaches from 5 to 15.
    painter.drawEllipse(QRectF(1, (height() - 10) / 2.0 + 1, 8, 8));
    const TextStyle style = TextStyle::callout.withWeight(TextStyle::Weight::semibold);
    style.draw(painter, QRectF(14, (height() - style.lineHeight) / 2, width() - 14, style.lineHeight), text_,
               Colours::gray10.color());
}

AIAppRow::AIAppRow(SettingsModel& settings, AIAppSetup::App app, bool first, std::function<void()> raiseRevision,
                   QWidget* parent)
    : QWidget(parent), settings_(settings), app_(app), raiseRevision_(std::move(raiseRevision)) {
    setObjectName(QString::fromStdString(aiAppAnchor(app_)));
    // An empty holder whose contents rebuildControl swaps, so the row around it can stay while the
    // control changes.
    control_ = new QWidget;
    auto* line = new QHBoxLayout(control_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    SettingsRow::Options options;
    options.sub = QString();
    options.anchor = aiAppAnchor(app_);
    options.first = first;
    options.leading = new ProviderTile(aiAppTileId(app_), false);
    row_ = new SettingsRow(&settings_, name(), options, control_);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(row_);
    // Comes last because refresh writes into row_ and control_ and may add the box to the layout,
    // all of which must exist by now.
    refresh(wallSeconds());
}

// The box that says what to ask, made while the app's status shows it and gone while it does not: a
// hidden box is not in the tree a screen reader walks.
void AIAppRow::makeTryIt() {
    tryIt_ = new QWidget;
    auto* outside = new QHBoxLayout(tryIt_);
    outside->setContentsMargins(52, 0, 16, 16);
    auto* box = new QWidget(tryIt_);
    box->setObjectName("tryIt");
    box->setAttribute(Qt::WA_StyledBackground, false);
    auto* inside = new QHBoxLayout(box);
    inside->setContentsMargins(12, 4, 4, 4);
    inside->setSpacing(0);
    auto* ask = new ScreenText("Now ask " + name() + ": ", TextStyle::callout, Colours::gray12, box);
    ask->setOneLine(true);
    ask->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as wide as its words
    inside->addWidget(ask);
    auto* question = new ScreenText(QString("\u201C") + kQuestion + "\u201D",
                                    TextStyle::callout.withWeight(TextStyle::Weight::medium), Colours::gray12, box);
    question->setOneLine(true);
    question->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as wide as its words
    inside->addWidget(question);
    inside->addStretch(1);
    inside->addSpacing(8);
    auto* copy = new SettingsButton("Copy", SettingsButton::Kind::secondary, false, box);
    connect(copy, &QAbstractButton::clicked, this, &AIAppRow::copyQuestion);
    inside->addWidget(copy);
    outside->addWidget(box);
    // The box's rounded card fill.
    class Fill : public QObject {
    public:
        using QObject::QObject;
        // Paints the fill ahead of the box's own paint event. Returning false lets that event, and
        // every other one, carry on to the box as usual.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                auto* widget = static_cast<QWidget*>(watched);
                QPainter painter(widget);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.fillPath(Shapes::continuousRect(QRectF(widget->rect()), 8), Colours::card.color());
            }
            return false;
        }
    };
    // The filter is a child of the box and is deleted with it, so a box that comes and goes leaves
    // no filter behind.
    box->installEventFilter(new Fill(box));
    // Added after row_, so the box stands under the row.
    layout()->addWidget(tryIt_);
    tryIt_->show();
}

QString AIAppRow::name() const {
    const auto text = AIAppSetup::displayName(app_);
    return QString::fromUtf8(text.data(), int(text.size()));
}

bool AIAppRow::showsTryIt() const { return tryIt_ != nullptr; }

// Called by the constructor, by the card's ticks and by each step of connecting and removing, so
// it must be cheap to repeat: the control and the box are touched only when they have to change.
// Time comes in as a parameter so that the status and its words are worked out for the same
// moment.
void AIAppRow::refresh(double now) {
    status_ = AIAppStatus::read(app_, Places::home(), AIAccess::shared(), aiAccessLevel(settings_.prefs()), now);
    row_->setSub(QString::fromStdString(status_.words(now)));
    rebuildControl();
    // Set on the holder after the rebuild, so it covers buttons made just now as well as old ones.
    // This is what stops a second click while a write is under way.
    control_->setEnabled(!working_);
    if (status_.showsTryIt() && !tryIt_) makeTryIt();
    if (!status_.showsTryIt() && tryIt_) {
        discardWidget(layout(), tryIt_);
        // The pointer doubles as the record of whether the box is shown: showsTryIt reads it, and
        // a later refresh makes a new box only when it is null.
        tryIt_ = nullptr;
    }
}

void AIAppRow::rebuildControl() {
    using Control = AIAppStatus::Control;
    const Control control = status_.control();
    // A key of all that decides how the control looks: a mark that is working and removable gives
    // the control's number followed by "wr". With the same key the widgets stay; otherwise a tick
    // could replace a button between its press and its release. Anything new that changes the
    // control's look must be added here, or the old one stays on screen.
    const std::string shape = std::to_string(int(control)) + (status_.working() ? "w" : "") +
                              (status_.removable() ? "r" : "") + (working_ ? "busy" : "");
    if (shape == shownControl_) return;
    shownControl_ = shape;
    auto* line = static_cast<QHBoxLayout*>(control_->layout());
    discardLayoutWidgets(line);
    // Makes a button, ties it to one of the row's methods and adds it at the end of the line.
    const auto button = [&](const QString& title, SettingsButton::Kind kind, void (AIAppRow::*action)()) {
        auto* made = new SettingsButton(title, kind, false, control_);
        connect(made, &QAbstractButton::clicked, this, action);
        line->addWidget(made);
    };
    switch (control) {
    case Control::get:
        button("Get " + name(), SettingsButton::Kind::secondary, &AIAppRow::openDownloadPage);
        break;
    case Control::off: {
        auto* off = new ScreenText("Off", TextStyle::callout.withWeight(TextStyle::Weight::semibold), Colours::gray10,
                                   control_);
        off->setOneLine(true);
        off->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as wide as its words
        line->addWidget(off);
        break;
    }
    // The mark depends on whether the app is working, and Remove is offered beside either mark
    // when the status allows it.
    case Control::mark:
        if (status_.working())
            line->addWidget(new SettingsCheck("Working", control_));
        else
            line->addWidget(new SettingsWaiting("Waiting for first use", control_));
        if (status_.removable()) button("Remove", SettingsButton::Kind::ghost, &AIAppRow::remove);
        break;
    case Control::copyCommand:
        button("Copy command", SettingsButton::Kind::secondary, &AIAppRow::copyCommand);
        break;
    case Control::connect:
        // The title depends on working_, which is why the key above carries "busy": without it the
        // button would keep saying Connect.
        button(working_ ? "Connecting\u2026" : "Connect", SettingsButton::Kind::primary, &AIAppRow::connectApp);
        break;
    }
    control_->adjustSize();
}

QStringList AIAppRow::controlTexts() const {
    QStringList texts;
    // Direct children only, so widgets inside a button or a text are not listed as controls. A
    // widget that is neither a button nor a ScreenText answers with its accessible name, as
    // SettingsWaiting does with its words.
    for (QWidget* widget : control_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* button = dynamic_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* text = dynamic_cast<ScreenText*>(widget))
            texts << text->text();
        else
            texts << widget->accessibleName();
    }
    return texts;
}

void AIAppRow::openDownloadPage() { OpenLink::open(AIAppSetup::pageURL(app_), window()); }

void AIAppRow::copyCommand() {
    copyForApps(settings_, AIAppSetup::copyCommand(), "Command copied. Paste it into a terminal");
}

void AIAppRow::copyQuestion() {
    // Goes to the clipboard directly and not through copyForApps, so the toast carries no word
    // about access being Off.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(kQuestion, QClipboard::Clipboard);
    settings_.toasts().show("Question copied", ToastTone::success, std::nullopt, 2.0);
}

void AIAppRow::connectApp() {
    // Set before the question is asked, so the button is already disabled while the dialog is
    // open. Cancelling and a failed write clear it again; after a success it is left set, because
    // the raised revision replaces the row.
    working_ = true;
    refresh(wallSeconds());
    const std::string name = this->name().toStdString();
    // Three cases: an app that is running and must restart is restarted after the write, and the
    // dialog says so; one that is only running gets a hint to restart it by hand; one that is not
    // running gets no detail line.
    const bool running = AIAppSetup::runningApp(app_).has_value();
    const bool restart = running && AIAppSetup::mustRestart(app_);
    Dialogs::ConfirmQuestion question;
    question.title = "Connect Roza to " + name + "?";
    question.message =
        name + " can then search and see your saves when you ask. Roza adds only itself to " + name + "'s settings.";
    if (restart)
        question.detail = name + " restarts to pick it up.";
    else if (running)
        question.detail = "If " + name + " doesn't see Roza, restart it.";
    question.confirm = "Connect";
    question.cancel = "Cancel";
    // The answer may come after the row or the settings are gone, so the callback uses these
    // pointers and copied values, not members of this row.
    QPointer<AIAppRow> row(this);
    QPointer<SettingsModel> settings(&settings_);
    const AIAppSetup::App app = app_;
    auto raise = raiseRevision_;
    Dialogs::confirm(question, settings_.window(), [row, settings, app, name, restart, raise](bool confirmed) {
        if (!confirmed) {
            if (row) {
                row->working_ = false;
                row->refresh(wallSeconds());
            }
            return;
        }
        // The stored switch is not rewritten here, for the reason copyForApps gives.
        // The key is made aside; the entry names the relay, which reads the key itself.
        AIAccess::shared();
        // The entry write below does not wait for this key or look at whether it could be made.
        SecretStore::runAside([] { AIAccess::mcpKey(true); });
        writeEntry(EntryWrite{true, AIAppSetup::executablePath(), Places::home(), AIAppSetup::claudeCLIPaths(), app},
                   [row, settings, app, name, restart, raise](std::optional<std::string> failure) {
                       if (failure) {
                           if (settings)
                               settings->toasts().show(*failure, ToastTone::error, std::string("Got it"), 6.0);
                           if (row) {
                               row->working_ = false;
                               row->refresh(wallSeconds());
                           }
                           return;
                       }
                       if (raise) raise();
                       // The success toast, shared by both endings: at once when no restart is
                       // due, else after the restart has been tried.
                       const auto done = [settings, name] {
                           if (settings)
                               settings->toasts().show("Connected to " + name, ToastTone::success, std::nullopt, 2.0);
                       };
                       if (!restart) {
                           done();
                           return;
                       }
                       ThreadPool::userInitiated().async([app, done] {
                           AIAppSetup::restart(
                               app); // an app that would not quit keeps running; the toast says connected
                           // The toast belongs to the main thread, so it is posted back from the
                           // pool.
                           MainActor::post(done);
                       });
                   });
    });
}

// Takes the same path as connecting but asks no question first and never restarts the app: when a
// restart is needed for the removal to show, the toast only says so.
void AIAppRow::remove() {
    working_ = true;
    refresh(wallSeconds());
    QPointer<AIAppRow> row(this);
    QPointer<SettingsModel> settings(&settings_);
    const AIAppSetup::App app = app_;
    const std::string name = this->name().toStdString();
    // Read before the write starts, so the toast speaks of the app as it was when Remove was
    // clicked.
    const bool restartsLater = AIAppSetup::mustRestart(app_) && AIAppSetup::runningApp(app_).has_value();
    auto raise = raiseRevision_;
    writeEntry(EntryWrite{false, AIAppSetup::executablePath(), Places::home(), AIAppSetup::claudeCLIPaths(), app},
               [row, settings, app, name, restartsLater, raise](std::optional<std::string> failure) {
                   if (failure) {
                       if (settings) settings->toasts().show(*failure, ToastTone::error, std::string("Got it"), 6.0);
                       if (row) {
                           row->working_ = false;
                           row->refresh(wallSeconds());
                       }
                       return;
                   }
                   // Comes before the revision is raised, so that the rows made anew read the
                   // memory as it stands after this call.
                   AIAccess::shared().forget(app, wallSeconds());
                   if (raise) raise();
                   if (settings)
                       settings->toasts().show(restartsLater
                                                   ? "Removed. " + name + " stops seeing Roza when it restarts."
                                                   : "Removed from " + name,
                                               ToastTone::success, std::nullopt, 2.0);
               });
}

} // namespace roza
