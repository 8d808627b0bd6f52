#pragma once

// The one model of the toolbar's tools: which tool's card is open, which one is still settling after
// its card closed, whether the open card is joined to its button (and the words held while it is),
// how many items the grid shows, and the frames of the tool buttons. `openMenu` opens a tool's card
// by its button and follows it until it closes; the cards are drawn and run by the menu controller.
// Main thread only.

#include "UI/Toolbar/plain/ToolbarPlaces.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class MenuLevel;
struct MenuEntry;

class ToolbarTools : public QObject {
    Q_OBJECT
public:
    static ToolbarTools& shared();

    // The words the buttons keep while a joined card is open.
    struct Held {
        std::string sortLabel;
        bool applied = false;
        bool operator==(const Held&) const = default;
    };

    std::optional<ToolbarTool> open() const { return open_; }
    int count() const { return count_; }
    void setCount(int count);
    bool attached() const { return attached_; }
    const std::optional<Held>& held() const { return held_; }
    std::optional<ToolbarTool> settling() const { return settling_; }
    ToolbarPlaces& places() { return places_; }
    const ToolbarPlaces& places() const { return places_; }

    // Open or settling.
    bool isLit(ToolbarTool tool) const { return open_ == tool || settling_ == tool; }

    // Opens the tool's card by its button, or does nothing: no button frame yet, the click that just
    // closed it, or no entries (what was open closes all the same).
    void openMenu(ToolbarTool tool, AppModel& model);
    // Marks the tool open while `card` is still the controller's first card (a joined card once it
    // is first drawn).
    void markOpen(const std::shared_ptr<MenuLevel>& card, ToolbarTool tool, bool joined, const std::string& sortWords,
                  bool narrowed);
    // The close handler of a tool's card: the tool settles for 0.08 s (none under Reduce Motion).
    void menuClosed(ToolbarTool tool);
    void endSettling(ToolbarTool tool);

    static constexpr double settleSeconds = 0.08;

signals:
    void changed();

private:
    ToolbarTools() = default;
    template <class T> void assign(T& field, T value);

    std::optional<ToolbarTool> open_;
    int count_ = 0;
    bool attached_ = false;
    std::optional<Held> held_;
    std::optional<ToolbarTool> settling_;
    ToolbarPlaces places_;
};

} // namespace roza
