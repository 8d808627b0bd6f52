#pragma once

// The speed probe's script as a list of steps, made from what the library holds and what the
// environment selects: the groups in their order (clicks, chat, idle, sidebar, search, full view,
// menus, fold, the two edges, window size, then scrolling, flicks by hand and by trackpad, the wheel
// and board pans), each measured action with its name and wait or frame count, and the window
// changes between the groups that leave the window as the next group expects it. The live run
// (SpeedProbe) performs the steps one after the other; nothing here touches a window.

#include <cstddef>
#include <string>
#include <vector>

namespace roza::SpeedProbe {

struct ScriptFacts {
    int reps = 5;
    std::vector<std::string> only; // selected group words; empty selects all
    std::size_t cards = 0;         // non-font items among the grid's first 60
    std::size_t boards = 0;
    std::size_t tags = 0;
    std::size_t pictures = 0; // pictures among the grid's first 200 items
    std::size_t links = 0;    // links of the whole grid, at most reps
    bool chat = false;        // the Ask AI rail's model exists
};

struct Step {
    enum class Kind {
        measure, // one change, then `wait` seconds
        frames,  // a change on each of `count` frames
        flick,   // a flick of the grid at `value` points a second, by trackpad when `flag`
        wheel,   // the wheel mouse over the grid
        pan,     // a board pan at `value` points a second, sideways when `flag`
        act,     // a change between measurements, not measured
    };
    enum class Do {
        // measured, one change
        clickCard, // the card at `index` of the cards
        openPanel,
        closePanel,
        toggleChat,
        nothing,
        showSaved,
        showAll,
        showBoard,   // the board at `index` mod the boards
        showTag,     // the tag at `index` mod the tags
        typeLetters, // the search becomes the first `index` characters of kSearchText
        clearSearch,
        openPicture, // the picture at `index`
        openLink,    // the link at `index`
        closeFull,
        openCardMenu, // the menu of the card at `index`
        foldSidebar,  // folds when `flag`, unfolds otherwise
        // measured, per frame (base `value` for the scrolls)
        dragSidebarEdge,
        dragPanelEdge,
        resizeWindow,
        scrollFast,
        scrollSlow,
        // measured gestures
        gesture,
        // between measurements
        pause, // `value` seconds
        clearPicks,
        setPanel, // the item panel open when `flag`
        closeMenus,
        keepWidths, // notes the sidebar and panel widths and the window frame
        putSidebarWidth,
        putPanelWidth,
        putFrame,
        scrollTo,    // the grid to `value` points from its top
        startPeak,   // the peak memory while scrolling starts from the footprint now
        notePeak,    // the peak memory while scrolling takes the footprint now when it is higher
        beginFlicks, // trackpad flicks when `flag`: switches set, pointer pinned, autoplay while hidden
        endFlicks,
        aimPointer,
        clearPointer,
        openBoard, // the biggest board as its canvas, waited for, its fit set
        panBack,   // the unmeasured pan back at `value` points a second, sideways when `flag`
        closeBoard,
    };

    Kind kind = Kind::act;
    Do what = Do::nothing;
    std::string name; // the measured action's name
    double wait = 0;
    int count = 0;
    int index = 0;
    double value = 0;
    bool flag = false;
    bool needsCanvas = false; // skipped when the board canvas did not open
};

inline constexpr const char* kSearchText = "blue house";

// The whole script, or nothing when there are too few cards to click (2 x reps not below the
// number of cards).
std::vector<Step> script(const ScriptFacts& facts);
// Whether the script can run.
bool enoughCards(const ScriptFacts& facts);

} // namespace roza::SpeedProbe
