/*
 * Draws a labelled grid of sample drop messages, each as it would hang under a pretend top bar.
 * `states` supplies the messages, and `render` hands the grid two callbacks: one paints a cell
 * through `paintState`, the other reports the parts of the panel in that cell. Both choose box or
 * tab by the message kind alone and use the same bar height, so the parts line up with the
 * picture.
 */
#include "UI/Notch/DropBoxSheet.h"

#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/OverlaySnapshot.h"
#include "kit/StateSheet.h"
#include "UI/Notch/DropBoxView.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchPill.h"
#include "UI/Notch/NotchSheet.h"

#include <QPainter>

namespace roza::DropBoxSheet {

namespace {

using Kind = NotchMessage::Kind;

NotchMessage message(Kind kind, std::string title, std::string subtitle, bool picture, bool undone = false) {
    return NotchSheet::sampleMessage(kind, std::move(title), std::move(subtitle), picture, undone);
}

// One state under the top bar: the bar's strip, the well below it and, hanging from the bar, the box
// or the tab.
void paintState(QPainter& painter, const QRectF& preview, double bar, const State& state, const QImage& picture) {
    // Keeps the strip, the well and the hanging shape inside this cell.
    painter.setClipRect(preview);
    const QRectF strip(preview.left(), preview.top(), preview.width(), bar);
    NotchSheet::paintMenuBarStrip(painter, strip);
    const QRectF well(preview.left(), strip.bottom(), preview.width(), preview.bottom() - strip.bottom());
    painter.fillRect(well, Colours::gray4.color());
    // Both shapes hang from the well's top centre, which is the bar's lower edge.
    const QPointF top(well.center().x(), well.top());
    if (state.message.kind == Kind::catchDrop) {
        DropBoxView::Look look;
        // Goes straight to fully idle or fully armed, as a still picture has no moment in between.
        look.over = state.dragOver ? 1 : 0;
        DropBoxView::paint(painter, top, state.message, look);
    } else {
        NotchPill::Look look;
        look.shape = NotchShape::notch;
        // The tab is as wide as its content needs, while the box has a fixed width.
        look.width = NotchRules::pillSize(NotchShape::notch, NotchPill::contentWidth(state.message));
        // Without a thumb in the message the look keeps its empty picture, which is how the state
        // with no picture differs.
        if (state.message.thumb) look.thumb = picture;
        NotchPill::paint(painter, top, state.message, look);
    }
}

} // namespace

// The first two entries carry the same message and differ only in `dragOver`. `saved` and `notice`
// messages both end up drawn as the tab.
std::vector<State> states() {
    const std::string here(NotchRules::dropHere), saves(NotchRules::savesAtOnce);
    return {
        {"Waiting (the box)", message(Kind::catchDrop, here, saves, false), false},
        {"Drag over (the box)", message(Kind::catchDrop, here, saves, false), true},
        {"Saved: becomes the tab", message(Kind::saved, "Poster", "Added to Roza", true), false},
        {"Saved, long board name",
         message(Kind::saved, "Poster", "Added to A very long name for a board of pictures", true), false},
        {"Saved, no picture", message(Kind::saved, "Poster", "Link added", false), false},
        {"Undone", message(Kind::saved, "Poster", "Added to Roza", true, true), false},
        {"Already there", message(Kind::notice, std::string(NotchRules::alreadyInRoza), "", false), false},
        {"Nothing to save", message(Kind::notice, std::string(NotchRules::nothingToSave), "", false), false},
    };
}

void render(const QString& path) {
    const std::vector<State> all = states();
    std::vector<std::string> labels;
    // Labels are taken in the order of `all`, because one index picks both the label and the state
    // in the callbacks.
    for (const State& state : all) labels.push_back(state.label);
    const double bar = NotchSheet::menuBarThickness();
    const QImage picture = OverlaySnapshot::samplePicture();
    StateSheet::Grid grid;
    grid.margin = 24;
    grid.gap = 24;
    grid.perRow = 4;
    grid.cellWidth = 380; // four cells, three gaps and the margins: 1640 points
    grid.labelHeight = TextStyle::bodyEmphasis.lineHeight;
    // Every cell leaves room for the bar and the box's window, so tab and box cells have equal
    // height.
    grid.pictureHeight = bar + NotchRules::boxWindowHeight;
    // The callbacks refer to locals of this function, so they may run only before it returns.
    StateSheet sheet(
        grid, std::move(labels),
        [&](QPainter& painter, std::size_t index, const QRectF& preview) {
            paintState(painter, preview, bar, all[index], picture);
        },
        [&](std::size_t index, const QRectF& preview) {
            const NotchMessage& message = all[index].message;
            // Must stay the same test as in `paintState`, or the reported parts would describe a
            // shape other than the one drawn.
            const bool box = message.kind == Kind::catchDrop;
            const NotchShape shape = box ? NotchShape::box : NotchShape::notch;
            return NotchPanel::partsOf(message, shape, QPointF(preview.center().x(), preview.top() + bar),
                                       NotchRules::pillSize(shape, NotchPill::contentWidth(message)));
        });
    sheet.render(path, "drop box sheet");
}

} // namespace roza::DropBoxSheet
