#pragma once

// The in-window sheet host: one card over a window, on a veil over the whole of its content, keyed
// by a text id in the one open-sheet table. A sheet animates in on the next turn of the main queue
// and out over 0.14 s, answers Return, Tab and Escape through a local key monitor (Mac key codes),
// closes on a click on its veil when dismissible, and closes exactly once: quietly (its onClose
// does not run) when a newer sheet takes its id. `anyOpen` tells the rest of the program whether a
// sheet or an in-window dialog is up. Main thread only.

#include "kit/design/Spring.h"
#include "kit/KeyMonitors.h"
#include "kit/KitOverlay.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class ScreenSheet : public std::enable_shared_from_this<ScreenSheet> {
public:
    // What stands around a key press when it reaches the sheet.
    struct Situation {
        bool menuOpen = false;
        bool hostInWindow = true; // the host still exists and is in a window
        bool sameWindow = true;   // the key belongs to that window
        bool frontmost = true;    // no other sheet or dialog lies above it
        bool editingText = false; // the window's focus is in a text field
    };
    struct Motion {
        TimingCurve curve;
        double seconds;
    };
    static Motion showMotion() { return {{0.34, 1.36, 0.64, 1.0}, 0.2}; }
    static Motion closeMotion() { return {TimingCurve::dismiss(), 0.14}; }

    // Mac virtual key codes the sheet answers.
    static constexpr int kReturn = 36, kKeypadEnter = 76, kTab = 48, kEscape = 53;

    // Presents `card` over the window (none: the dialog host window) and registers the sheet under
    // `id`, quietly closing a sheet that held the id. Without a window or its content, none, and the
    // card is deleted.
    static std::shared_ptr<ScreenSheet> present(const std::string& id, QWidget* window, bool dismissible,
                                                std::function<void()> onClose, QWidget* card);
    // A sheet under that id, or none.
    static std::shared_ptr<ScreenSheet> open(const std::string& id);
    static const std::map<std::string, std::shared_ptr<ScreenSheet>>& openSheets();
    // Whether any sheet is registered (in any window), or the window (none: the dialog host window)
    // holds an in-window dialog.
    static bool anyOpen(QWidget* window = nullptr);

    ~ScreenSheet();

    const std::string& id() const { return id_; }
    bool shown() const { return shown_; }
    bool closed() const { return closed_; }
    bool dismissible() const { return dismissible_; }
    QWidget* host() const { return host_; }
    bool monitored() const { return monitor_.has_value(); }

    std::function<void()> onReturn;
    std::function<bool()> holdsOpen;
    bool keepsTab = false;

    // Closes once: the monitor goes, the table lets go of it, it animates out and its frame leaves
    // the window 0.14 s later; unless quiet, onClose runs now.
    void close(bool quiet);
    // The key rule; true when the key was used (and is swallowed).
    bool handleKey(int macKeyCode, const Situation& situation);
    bool handleKey(const QKeyEvent& event);
    // A click on the veil.
    void clickOutside();

    // Told before each change of `shown`, with its motion.
    void observe(std::function<void(const Motion&)> observer);

private:
    ScreenSheet(std::string id, bool dismissible, std::function<void()> onClose);
    void attach(QWidget* host);
    void setShown(bool shown, const Motion& motion);

    std::string id_;
    bool dismissible_;
    std::function<void()> onClose_;
    bool shown_ = false;
    bool closed_ = false;
    QPointer<QWidget> host_;
    std::optional<KeyMonitors::Token> monitor_;
    std::vector<std::function<void(const Motion&)>> observers_;
};

// The frame a sheet puts into the window's content: it covers the content and follows its size, and
// swallows every click and scroll the sheet lets through.
class SheetOverlayFrame : public OverlayFrame {
    Q_OBJECT
public:
    explicit SheetOverlayFrame(QWidget* contentView) : OverlayFrame(contentView) {}
};

// The kit overlay's sheet kind (kit/KitOverlay.h): the veil, the card centred on it (fading and
// scaling with the sheet) and the toasts over both.
class SheetOverlay : public KitOverlay {
    Q_OBJECT
public:
    SheetOverlay(std::shared_ptr<ScreenSheet> sheet, QWidget* card, QWidget* parent = nullptr);
    ~SheetOverlay() override;

    const std::shared_ptr<ScreenSheet>& sheet() const { return sheet_; }

protected:
    void veilClicked() override;

private:
    std::shared_ptr<ScreenSheet> sheet_;
};

// Draws a card with an opacity and a scale about its centre, read at each drawing.
class SheetCardEffect : public QGraphicsEffect {
public:
    struct Look {
        double opacity = 1;
        double scale = 1;
    };
    explicit SheetCardEffect(std::function<Look()> look, QObject* parent = nullptr);
    Look look() const { return look_ ? look_() : Look{}; }

protected:
    void draw(QPainter* painter) override;

private:
    std::function<Look()> look_;
};

// The surface sheet cards stand on: the popover fill, the modal shadow and a 16-point corner.
void paintSheetCard(QPainter& painter, const QRectF& card);

} // namespace roza
