#pragma once

// The one viewer of the main window: which item shows in the full view over the grid (`fullID`), or
// which quick look shows over it (`look`). It keeps the current reading's items by id, bridges the
// grid (which only knows its hooks) and the viewer screens, plays the item-open and navigation cues,
// hands the keyboard back to the grid when a view closes, and runs the snapshot switches once.
// Fonts open in neither. Main thread only.

#include "kit/KeyMonitors.h"
#include "kit/Sounds.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"
#include "model/AppModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace roza {

class Viewer : public QObject {
    Q_OBJECT
public:
    struct Look {
        std::string id;
        bool pinned = false;
        bool operator==(const Look&) const = default;
    };

    // The one instance, made on first use and never released.
    static Viewer& shared();
    Viewer();
    ~Viewer() override;

    const std::optional<std::string>& fullID() const { return fullID_; }
    const std::optional<Look>& look() const { return look_; }
    // The reading's shared items by id, with their places in its list, keyed by the ids the items
    // hold (the first item of an id wins). Made on the first look after a reading, so that the first
    // cards of a library do not wait for it; a reading of an edit looks again only at the items it
    // changed.
    struct Placed {
        ItemList::Node node;
        std::size_t place = 0;
    };
    using ItemsByID = std::unordered_map<std::string_view, Placed>;
    const ItemsByID& byID() const;
    // The items of these ids in the reading's order, without a walk of the whole list; nothing when
    // the reading holds an id more than once (each of its places would count).
    std::optional<std::vector<ItemList::Node>> inListOrder(const std::set<std::string>& ids) const;
    AppModel* model() const { return model_.data(); }
    bool watchingKeys() const { return keys_.has_value(); }

    // Once, from the window middle: watches the model's reading and route, and takes the grid's hooks.
    void attach(AppModel* model);
    std::optional<LibraryItem> item(const std::optional<std::string>& id) const;

    void openFull(const std::string& id);
    void closeFull(bool focusGrid);
    void showQuickLook(const std::string& id, bool pinned);
    // Ends a hover look; a pinned one stays.
    void closeQuickLook();
    // Ends the look of either mode; a pinned one hands the keyboard back to the grid, its card in view.
    void endQuickLook();
    // Moves the look to the next or previous shown item that is not a font.
    void stepQuickLook(bool forward);
    // A key while a look shows; whether it was used.
    bool quickLookKey(const QKeyEvent& event);

    // The grid canvas's first responder and, for an id the grid lays out, that card scrolled into view.
    void returnToGrid(const std::optional<std::string>& id);

    // Runs on each reading: the items by id follow it on their next look.
    void focusOpenItem();
    void readingChanged();
    // A library switch: the look goes, then the full view closes.
    void libraryChanged();

    // Pauses or resumes the quick-look video of an id; whether one answered (the shared
    // QuickLookPlayer unless a check answers instead). Space closes a look that no video answers.
    std::function<bool(const std::string&)> togglePlay;

    // Where the cues go; the shared sounds unless a check listens instead.
    std::function<void(Sounds::Event)> cue;

    // The snapshot step (ROZA_FULLVIEW, ROZA_QUICKLOOK, ROZA_INSPECT), run after each reading until it
    // has chosen once.
    void runSnapshot();
    bool demoDone() const { return demoDone_; }
    static void zoomInTimes(int count);

signals:
    void fullChanged();
    void lookChanged();
    void itemsChanged();

private:
    // Brings the items by id from `indexed_` to `all`, a list of the same length; false when an id
    // moved, which takes a new map.
    bool patchIndex(const ItemList& all) const;
    void pathChanged();
    void watchQuickLookKeys();
    void stopKeys();
    void reveal(const std::string& id, bool focus);
    void openForSnapshot(const LibraryItem& item);
    void play(Sounds::Event event);

    std::optional<std::string> fullID_;
    std::optional<Look> look_;
    // The items by id of `indexed_`, the list last looked at; `stale_` once the reading has changed.
    mutable ItemsByID byID_;
    mutable bool idRepeats_ = false; // an id of `indexed_` stands in more than one place
    mutable ItemList indexed_;
    mutable bool stale_ = true;
    QPointer<AppModel> model_;
    std::optional<std::string> lastPath_;
    std::optional<KeyMonitors::Token> keys_;
    bool demoDone_ = false;
};

} // namespace roza
