/*
 * Lets the user set one shortcut by pressing its keys, and shows that shortcut's note in a line
 * that fades in and out. Both widgets hold the same kind of ShortcutsState by reference and follow
 * its revision and recording signals. A tap starts recording and adds a key monitor, the monitor
 * hands keys to handleKey(), and the outcome goes back to the state. Where the control ends its
 * own recording it calls stopListening() before stopRecording(), so its monitor is already gone
 * when the state changes.
 */
#include "kit/ShortcutRecorder.h"

#include "desktop/MacKeyCodes.h"
#include "desktop/Permissions.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/Kit.h"
#include "kit/Sounds.h"
#include "kit/TooltipAnchor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace roza {

namespace {

// Mac virtual key codes, to be compared with the code from MacKeyCodes::fromEvent and not with
// Qt::Key values.
constexpr std::uint16_t keyDelete = 51, keyForwardDelete = 117, keyEscape = 53;

} // namespace

// The state is used up to the end of the destructor, so it must outlive the control.
ShortcutRecorder::ShortcutRecorder(std::string id, std::string name, ShortcutsState& state, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), name_(std::move(name)), state_(state) {
    // A click leaves the keyboard focus where it is; the keys to record come through the key
    // monitor instead.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Set before the clear button is placed, because clearButtonRect() reads width(): 120 - 24
    // puts the button at x = 96.
    setFixedSize(120, 28);
    // Pressed by a screen reader as by a click; the keys it shows are its value.
    AccessibleRole::set(this, QAccessible::Button, {[this] { tap(); }});
    AccessibleRole::setValue(this, [this] { return accessibleValue(); });
    // The clear button: a plain, unfocusable button at the trailing edge, with its tooltip.
    clear_ = new QWidget(this);
    AccessibleRole::set(clear_, QAccessible::Button, {[this] { clearTapped(); }});
    clear_->setGeometry(clearButtonRect().toRect());
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setAttribute(Qt::WA_NoSystemBackground);
    // A plain QWidget has no click signal, so the button's presses and releases are taken in
    // eventFilter().
    clear_->installEventFilter(this);
    clear_->hide();
    new TooltipAnchor(clear_, Kit::drawsStill() ? std::nullopt : std::optional<QString>("Clear"), std::nullopt);
    connect(&state_, &ShortcutsState::revisionChanged, this, [this] { stateChanged(); });
    connect(&state_, &ShortcutsState::recordingChanged, this, [this] { stateChanged(); });
    stateChanged();
}

ShortcutRecorder::~ShortcutRecorder() {
    // The control disappearing ends its recording.
    bool was = recordingHere();
    stopListening();
    // Only a control that was recording ends the recording, so one destroyed while idle leaves
    // another shortcut's recording alone.
    if (was) state_.stopRecording(id_);
}

bool ShortcutRecorder::clearButtonShown() const { return hover_ && !recordingHere() && state_.prefs().hotkeyIsOn(id_); }

QRectF ShortcutRecorder::clearButtonRect() const { return QRectF(width() - 24, 0, 24, 28); }

void ShortcutRecorder::tap() {
    if (recordingHere()) {
        stopListening();
        state_.stopRecording(id_);
        return;
    }
    startRecording();
}

void ShortcutRecorder::startRecording() {
    state_.startRecording(id_);
    if (!monitor_) monitor_ = KeyMonitors::add([this](const QKeyEvent& event) { return handleKey(event); });
    // Focus going elsewhere ends recording: the window that was key losing it, or the application
    // going to the background.
    if (QWidget* key = QApplication::activeWindow()) {
        // The QPointer turns null if the window is deleted, and that ends the recording too. Focus
        // moving between widgets of the same window does not, as only the active window is
        // compared.
        QPointer<QWidget> window = key;
        leave_.push_back(connect(qApp, &QApplication::focusChanged, this, [this, window](QWidget*, QWidget*) {
            if (!window || QApplication::activeWindow() != window) {
                stopListening();
                state_.stopRecording(id_);
            }
        }));
    }
    leave_.push_back(connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) {
            stopListening();
            state_.stopRecording(id_);
        }
    }));
    update();
}

// Takes down the monitor and the focus connections. A repeated call finds neither and does
// nothing, so the ways out of recording need not know which came first.
void ShortcutRecorder::stopListening() {
    if (monitor_) KeyMonitors::remove(*monitor_);
    monitor_.reset();
    for (auto& connection : leave_) disconnect(connection);
    leave_.clear();
}

// Brings the listener, the accessible names and the clear button in line with the state. Hover
// changes come through here as well, because the button's visibility depends on them.
void ShortcutRecorder::stateChanged() {
    // Recording moved to another shortcut, or ended: this control stops listening.
    if (monitor_ && !recordingHere()) stopListening();
    setAccessibleName(accessibleLabel());
    if (clear_) {
        clear_->setVisible(clearButtonShown());
        clear_->setAccessibleName("Clear " + QString::fromStdString(name_) + " shortcut");
    }
    update();
}

// Returns false only when this control is not recording. While it records, every key gives true,
// whether it ends the recording or not.
bool ShortcutRecorder::handleKey(const QKeyEvent& event) {
    if (!recordingHere()) return false;
    auto key = MacKeyCodes::fromEvent(event);
    ModifierFlags modifiers = MacKeyCodes::modifiers(event.modifiers());
    // With a modifier held, Delete and Escape skip this block and are tried as combinations like
    // other keys.
    if (key && modifiers.empty()) {
        if (key->code == keyDelete || key->code == keyForwardDelete) {
            stopListening();
            state_.stopRecording(id_);
            state_.clear(id_);
            return true;
        }
        if (key->code == keyEscape) {
            stopListening();
            state_.stopRecording(id_);
            return true;
        }
    }
    if (key) {
        std::optional<std::string_view> characters;
        // An empty character is passed on as none, not as an empty text.
        if (!key->character.empty()) characters = key->character;
        if (auto text = ShortcutRules::accelerator(key->code, characters, modifiers)) {
            // Recording ends first, so the hot keys are registered again before the verdict.
            std::string id = id_;
            stopListening();
            state_.stopRecording(id);
            state_.set(id, *text);
            return true;
        }
    }
    return true; // a key that makes no combination leaves it recording
}

void ShortcutRecorder::clearTapped() {
    Sounds::onMain([](Sounds& sounds) { sounds.playEvent(Sounds::Event::onboardingTap); });
    state_.clear(id_);
}

QString ShortcutRecorder::accessibleLabel() const {
    // The name its host gives it ("Capture Area"), as the row around it reads.
    const QString label = QString::fromStdString(name_);
    if (recordingHere()) return label + ": press the new keys, Delete to clear it, or Escape";
    return label + " shortcut";
}

QString ShortcutRecorder::accessibleValue() const {
    // Asked first, so a shortcut that is off reads as "Blank" whatever text is kept for it.
    if (!state_.prefs().hotkeyIsOn(id_)) return "Blank";
    return QString::fromStdString(Accelerator::keyText(state_.prefs().hotkeyText(id_).value_or("")));
}

void ShortcutRecorder::enterEvent(QEnterEvent*) {
    hover_ = true;
    stateChanged();
}

// Qt sends no leave event when the pointer moves onto a child, so hover, and with it the clear
// button, lasts while the pointer is on that button.
void ShortcutRecorder::leaveEvent(QEvent*) {
    hover_ = false;
    stateChanged();
}

void ShortcutRecorder::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so
    // dragging off before letting go cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    tap();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == clear_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && clear_->rect().contains(mouse->position().toPoint())) clearTapped();
        // Swallowed even when it clears nothing: an ignored release would pass to this control as
        // the parent and count as a tap, starting a recording.
        return true;
    }
    if (watched == clear_ && event->type() == QEvent::MouseButtonPress) return true;
    return QWidget::eventFilter(watched, event);
}

void ShortcutRecorder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool recording = recordingHere();
    const bool on = state_.prefs().hotkeyIsOn(id_);
    const QRectF box(0, 0, 120, 28);
    const auto shape = InsettableShape::rounded(8);
    const QColor fill = recording ? Colours::blue3.color()
                        : hover_  ? Colours::fillHover.color()
                                  : Colours::gray1.color();
    painter.fillPath(shape.path(box), fill);
    painter.setPen(QPen(recording ? Colours::blue9.color() : Colours::border.color(), 1));
    painter.setBrush(Qt::NoBrush);
    // The inset of half the pen's width keeps the whole 1-point stroke inside the box, where the
    // widget's edge cannot cut it.
    painter.drawPath(shape.path(box, 0.5));

    const TextStyle& style = TextStyle::key;
    auto centred = [&](const QString& text, const QColor& colour) {
        double w = style.width(text);
        style.draw(painter,
                   QRectF((box.width() - w) / 2, (box.height() - style.lineHeight) / 2, w + 1, style.lineHeight), text,
                   colour);
    };
    if (recording) {
        centred("Press keys...", Colours::blue11.color());
    } else if (!on) {
        // Without the pointer over it, a shortcut that is off leaves the box empty.
        if (hover_) centred("Record shortcut", Colours::gray10.color());
    } else {
        // The widths are added up before anything is drawn, since the row's start depends on its
        // total.
        std::vector<QString> parts;
        double total = 0;
        for (const auto& part : Accelerator::keyCaps(state_.prefs().hotkeyText(id_).value_or(""))) {
            parts.push_back(QString::fromStdString(part));
            total += style.width(parts.back());
        }
        // Gaps of 4 stand between the caps only. Widths 10, 10 and 12 give 32 + 8 = 40, so the row
        // starts at x = 40 and the caps stand at 40, 54 and 68. The empty case is apart because
        // size() - 1 would wrap round.
        total += 4.0 * (parts.empty() ? 0 : static_cast<double>(parts.size() - 1));
        double x = (box.width() - total) / 2;
        for (const auto& part : parts) {
            double w = style.width(part);
            style.draw(painter, QRectF(x, (box.height() - style.lineHeight) / 2, w + 1, style.lineHeight), part,
                       Colours::gray12.color());
            x += w + 4;
        }
    }
    // The cross is painted here; clear_ draws nothing and only takes the clicks over it.
    if (clearButtonShown())
        Icon{IconDrawing::close(), 12}.paint(painter, clearButtonRect(), Colours::secondaryInk.color());
}

ShortcutNoteLine::ShortcutNoteLine(std::string id, ShortcutsState& state, TextStyle text, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), state_(state), text_(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&state_, &ShortcutsState::revisionChanged, this, [this] { follow(); });
    connect(&state_, &ShortcutsState::recordingChanged, this, [this] { follow(); });
    // Set before the first follow(), which may already start a fade.
    opacity_.rested = [this] {
        // A finished fade-in also comes to rest, and its text must stay.
        if (opacity_.target() > 0) return;
        shown_.reset(); // faded out: the line gives its room back
        if (roomChanged) roomChanged();
    };
    follow();
}

void ShortcutNoteLine::follow() {
    auto text = line();
    const double target = text ? 1 : 0;
    // The last text is kept when the line goes away, so the fade-out still has words to draw.
    if (text) shown_ = text;
    opacity_.setTarget(target);
    update();
    if (roomChanged) roomChanged();
}

double ShortcutNoteLine::opacity() const { return opacity_.value(); }

// Room is taken as soon as there is a line, even at opacity 0, and kept until the fade-out has
// ended.
bool ShortcutNoteLine::takesRoom() const { return line().has_value() || (shown_ && opacity() > 0); }

std::optional<std::string> ShortcutNoteLine::line() const {
    // The state's own note for the shortcut goes before the standing word about keys.
    if (auto note = state_.note(id_)) return note;
    // Where no key reaches other apps, a key set here stands under that word for as long as it is set,
    // not only while it is recorded: it would otherwise look like a shortcut that works.
    if (!Permissions::session().keysReachOtherApps && (state_.recording() == id_ || state_.prefs().hotkeyIsOn(id_)))
        return ShortcutsState::unavailableLine();
    return {};
}

QSize ShortcutNoteLine::sizeHint() const { return {240, static_cast<int>(std::ceil(text_.lineHeight))}; }

void ShortcutNoteLine::paintEvent(QPaintEvent*) {
    const double alpha = opacity();
    if (!shown_ || alpha <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    text_.draw(painter, QRectF(rect()), QString::fromStdString(*shown_), Colours::red11.color());
}

} // namespace roza
