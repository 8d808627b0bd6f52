#pragma once

// The in-window sheet host, the kit overlay's sheet kind (kit/KitOverlay.h): one card over a window,
// on a veil over the whole of its content, keyed by a text id in the one open-sheet table. A sheet
// animates in on the next turn of the main queue and out over 0.14 s, answers Return, Tab and Escape
// through a local key monitor (Mac key codes), closes on a click on its veil when dismissible, and
// closes exactly once: quietly (its onClose does not run) when a newer sheet takes its id or its
// window goes under it. `anyOpen` tells the rest of the program whether a sheet or an in-window dialog
// is up. Main thread only.

#include "kit/KitOverlay.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class ScreenSheet : public OverlaySession {
public:
    // What stands around a key press when it reaches the sheet.
    struct Situation {
        bool menuOpen = false;
        bool hostInWindow = true; // the host still exists and is in a window
        bool sameWindow = true;   // the key belongs to that window
        bool frontmost = true;    // no other sheet or dialog lies above it
        bool editingText = false; // the window's focus is in a text field
    };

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
    // holds an in-window dialog that is still open.
    static bool anyOpen(QWidget* window = nullptr);

    const std::string& id() const { return id_; }
    bool dismissible() const { return dismissible_; }

    std::function<void()> onReturn;
    std::function<bool()> holdsOpen;
    bool keepsTab = false;

    // Closes once: the monitor goes, the table lets go of it, it animates out and its frame leaves
    // the window 0.14 s later; unless quiet, onClose runs now.
    void close(bool quiet);
    // The key rule; true when the key was used (and is swallowed).
    bool handleKey(int macKeyCode, const Situation& situation);
    bool handleKey(const QKeyEvent& event) override;
    // A click on the veil.
    void clickOutside();
    void veilClicked() override { clickOutside(); }
    void lost() override { close(true); }

private:
    ScreenSheet(std::string id, bool dismissible, std::function<void()> onClose);

    std::string id_;
    bool dismissible_;
    std::function<void()> onClose_;
};

} // namespace roza
