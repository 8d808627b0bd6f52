/*
 * Words and lays out a note and an optional tick box over one shared choice. A tick goes through
 * the box's setter into the choice, whose `changed` signal makes the body reword the note, repaint
 * the box and place both again. The body's height follows from its width, and `heightForWidth` and
 * `resizeEvent` must add up the same parts so that the children fill the height the layout was
 * told.
 */
#include "kit/dialogs/BoardDeleteBody.h"

#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/DialogColumn.h"
#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/RozaTickBox.h"

namespace roza {

namespace {

// The note sits 4 points under the header, where the column's 16-point gap would put it.
constexpr int pullUp = 12;
constexpr int spacing = 16;
constexpr int trailing = 32;

} // namespace

void BoardDeleteChoice::setDeleteItems(bool on) {
    // A repeated value stops here, so listeners run only on a real change.
    if (on == deleteItems_) return;
    deleteItems_ = on;
    emit changed();
}

std::string BoardDeleteChoice::note(int itemCount, bool deleteItems) {
    // The count is tested before the tick: an empty board gets this line whatever `deleteItems`
    // says.
    if (itemCount < 1) return "It's empty, so nothing else changes.";
    if (!deleteItems) return "Its pictures stay in your library unless you tick the box.";
    return "Its pictures go to Trash too. You can get them back from there.";
}

std::string BoardDeleteChoice::tickLabel(int itemCount) {
    // Exactly 1 takes the singular; 12 gives "Also delete its 12 pictures".
    return "Also delete its " + (itemCount == 1 ? std::string("1 picture") : std::to_string(itemCount) + " pictures");
}

BoardDeleteBody::BoardDeleteBody(std::shared_ptr<BoardDeleteChoice> choice, QWidget* parent)
    : QWidget(parent), choice_(std::move(choice)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setProperty(DialogColumn::pullUpProperty, pullUp);
    note_ = new DialogText(QString::fromStdString(choice_->note()), TextStyle::body, Colours::gray10, this);
    note_->setTrailing(trailing);
    if (choice_->itemCount() >= 1) {
        // The box's callbacks hold the choice weakly and so don't prolong its life. Once it has
        // gone, the box reads as off and a tick changes nothing.
        std::weak_ptr<BoardDeleteChoice> weak = choice_;
        tick_ = new RozaTickBox({[weak] {
                                     auto held = weak.lock();
                                     return held && held->deleteItems();
                                 },
                                 [weak](bool on) {
                                     if (auto held = weak.lock()) held->setDeleteItems(on);
                                 }},
                                QString::fromStdString(choice_->tickLabel()), this);
    }
    // With `this` as the context object, Qt drops the connection when the body is destroyed, even
    // if the choice lives on with another holder.
    QObject::connect(choice_.get(), &BoardDeleteChoice::changed, this, [this] {
        note_->setText(QString::fromStdString(choice_->note()));
        if (tick_) tick_->update();
        updateGeometry();
        // The new note may need more or fewer lines while the body keeps its size, and then Qt
        // sends no resize event. The children are placed by hand for that case; the handler
        // ignores its argument, so null will do.
        resizeEvent(nullptr);
    });
}

int BoardDeleteBody::heightForWidth(int width) const {
    int h = note_->heightForWidth(width);
    // A 40-point note and a 20-point box make 40 + 16 + 20 = 76; without a box the height is the
    // note's 40 alone.
    if (tick_) h += spacing + tick_->heightForWidth(width);
    return h;
}

QSize BoardDeleteBody::sizeHint() const {
    const int w = std::max(1, width());
    return {w, heightForWidth(w)};
}

void BoardDeleteBody::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int noteHeight = note_->heightForWidth(w);
    note_->setGeometry(0, 0, w, noteHeight);
    if (tick_) tick_->setGeometry(0, noteHeight + spacing, w, tick_->heightForWidth(w));
}

} // namespace roza
