#pragma once

// The tag picker: how the user adds a tag to items picked in the grid. The grid's card menu and the
// selection bar do not open it themselves: they ask for it, which opens the inspector and leaves a
// request there for the inspector's tags section to take up. An opening holds the typed text, the
// suggestion list with its lit row and the suggestion context of the picked items; the entry field
// and the card pass their keys, hovers and clicks here, and every chosen tag goes to the tag writer.
// It only adds tags. One picker serves the main window; the checks make their own. Main thread only.

#include "library/LibraryItem.h"
#include "library/TagSuggest.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;

class TagPicker : public QObject {
    Q_OBJECT
public:
    TagPicker();
    ~TagPicker() override;

    // The one picker, made on first use and never released.
    static TagPicker& shared();

    // Opens the window's inspector and leaves the items as the pending request.
    void ask(const std::vector<std::string>& ids, AppModel* model);

    // A pending wish to open the picker for these items; the inspector clears it when it opens it.
    const std::optional<std::vector<std::string>>& request() const { return request_; }
    void setRequest(std::optional<std::vector<std::string>> request);

    // --- what the field and the card read --------------------------------------------------------
    const std::string& text() const { return text_; }
    const TagSuggest::List& list() const { return list_; }
    bool isOpen() const { return isOpen_; }
    bool ready() const { return ready_; }
    // Bumped whenever the field must copy the text again although it may be unchanged.
    std::uint64_t stamp() const { return stamp_; }
    const std::vector<std::string>& ids() const { return ids_; }
    const std::optional<TagSuggest::Context>& context() const { return context_; }
    std::uint64_t generation() const { return generation_; }
    bool monitored() const { return monitor_.has_value(); }

    // Written by the card's layer: where the card and the field stand in the main window's content
    // (zero: hidden). Cleared when the picker closes.
    QRectF cardFrame;
    QRectF fieldFrame;
    // Set by the entry field: gives the keyboard back to it.
    std::function<void()> refocus;
    // Set by the card: says a text to assistive technologies.
    std::function<void(const QString&)> announcer;
    // Whether a screen reader runs (QAccessible::isActive); the checks put their own in place.
    static std::function<bool()> screenReaderRuns;

    // --- openings -----------------------------------------------------------------------------------
    // Opens over the picked items of the window's model: a quick context at once, the look-alike
    // reading in the background, ready within 0.25 s. A picker that is open closes first, running
    // its onClose.
    void open(const std::vector<LibraryItem>& picks, AppModel* model, std::function<void()> onClose);
    // Opens over a context made already, with no window model (the checks' own openings).
    void open(TagSuggest::Context context, std::vector<std::string> ids, std::function<void()> onClose);
    // Ends the opening; runs its onClose when asked.
    void close(bool runOnClose);

    // --- the field's and the card's input ---------------------------------------------------------
    // A keystroke or a paste: the field's whole text.
    void textChanged(const std::string& text);
    // Up (-1) or Down (+1): the lit row moves among the selectable rows, round and round.
    void move(int step);
    // Return: takes the lit row; with nothing lit empties the text, or closes on an empty field.
    void pressReturn();
    // Tab and Backtab: the lit tag or new word becomes the text.
    void pressTab();
    // The field lost the keyboard; `clickAt` is the screen point of the left mouse press or release
    // that took it, none when something else did.
    void editingEnded(std::optional<QPointF> clickAt);
    void hover(std::size_t index);
    void choose(std::size_t index);
    // Adds what was typed when it names a tag, then closes (a click elsewhere).
    void finish();

    // The full context of an opening, when that opening is still current.
    void takeFullContext(std::uint64_t generation, TagSuggest::Context full);
    // Whether a screen point lies inside a frame given in the main window's content coordinates.
    static bool clickIsInside(const QRectF& frame, QPointF screenPoint);

    // --- rendering checks -----------------------------------------------------------------------
    // Yes once per run when ROZA_SNAPSHOT_TAGS is "open" (with ROZA_SNAPSHOT).
    static bool snapshotWantsOpen();
    // After an opening asked for by the snapshot: the typing, moving and Return steps, 0.5 s later.
    void afterOpen();
    // Once per run when ROZA_SNAPSHOT_TAGS is "menu" (with ROZA_SNAPSHOT): the grid's card menu of the
    // item `id` with its first "Add tag" row lit, drawn on the card colour with 24 points around it at
    // scale 2 to the snapshot path with "-menu.png" for ".png", "[tags] menu → <path>" printed; then
    // the lit row runs, which asks for the picker.
    static void snapshotMenu(const std::string& id);

signals:
    void requestChanged();
    // Any published value changed (text, list, open, ready, stamp).
    void changed();

private:
    void begin(TagSuggest::Context context, std::vector<std::string> ids);
    void refresh();
    void addTag(const std::string& name);
    void installMonitor();
    void removeMonitor();
    void announceLit();
    void runSnapshotSteps();

    std::optional<std::vector<std::string>> request_;
    std::string text_;
    TagSuggest::List list_;
    bool isOpen_ = false;
    bool ready_ = false;
    std::uint64_t stamp_ = 0;
    std::vector<std::string> ids_;
    std::optional<TagSuggest::Context> context_;
    QPointer<AppModel> model_;
    // The library the picker was opened over; its picks are written there.
    std::optional<std::filesystem::path> openedIn_;
    std::function<void()> onClose_;
    std::uint64_t generation_ = 0;
    std::optional<unsigned long long> monitor_;
    bool snapshotOpening_ = false;
};

} // namespace roza
