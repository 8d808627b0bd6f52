/*
 * Draws and sizes the pieces that stills are built from, and holds the process-wide toast stack
 * with its sample toasts. A StillFrame paints its own title and stacks three layers below it: a
 * masked card, the caller's content, and a rim over both. The column and row helpers take over the
 * widgets they are given through Qt layouts and settle the size before returning, so a caller can
 * read it at once. Frames, captions and icon buttons fix their size in their constructors,
 * rounding measured text up to whole pixels. A press on a sample button runs through press and
 * toast to the stack's show.
 */
#include "kit/KitSheet.h"

#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"

#include <QBoxLayout>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The mask, the fill and the rim all start from this rectangle, so their outlines agree as long as
// the rim keeps the card's size.
QRectF cardShape(const QWidget& card) { return QRectF(0, 0, card.width(), card.height()); }

// The card under the content: its fill, and a mask that cuts everything on it to the rounded shape.
class StillCard : public QWidget {
public:
    StillCard(QSizeF size, QWidget* parent) : QWidget(parent) {
        setFixedSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
        // A widget's mask clips its children too, which is what cuts the content to the rounded
        // shape. It is built once from the fixed size just set, so a card that changed size later
        // would need a new mask.
        setMask(
            QRegion(Shapes::continuousRect(cardShape(*this), StillFrame::cornerRadius).toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Shapes::continuousRect(cardShape(*this), StillFrame::cornerRadius), Colours::card.color());
    }
};

// The hairline lies over the content, so a piece that reaches the edge still shows the card's line.
class StillRim : public QWidget {
public:
    explicit StillRim(QWidget* card) : QWidget(card) {
        // The rim covers the whole card, so without this it would take the hover and clicks meant
        // for the content under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(card->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Colours::divider.color(), 1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Stroked inside the edge: the path of the shape shrunk by half the line's width.
        painter.drawPath(Shapes::grownRect(cardShape(*this), StillFrame::cornerRadius, -0.5));
    }
};

double titleHeight() { return TextStyle::callout.lineHeight; }

} // namespace

StillFrame::StillFrame(QString title, QSizeF size, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), size_(size) {
    setAccessibleName(title_);
    card_ = new StillCard(size, this);
    card_->move(0, int(std::ceil(titleHeight() + spacing)));
    // The frame takes ownership of the content through the card. A null content becomes an empty
    // widget, so content() has a widget to return either way.
    content_ = content ? content : new QWidget;
    content_->setParent(card_);
    content_->setGeometry(card_->rect());
    auto* rim = new StillRim(card_);
    rim->raise();
    const int titleWidth = int(std::ceil(TextStyle::callout.width(title_)));
    // A title wider than the card widens the frame instead of being cut, and the card stays at the
    // left. With a line height of 16, say, the card starts at 16 + 8 = 24, and a card 110 high
    // makes the frame 134 high.
    setFixedSize(std::max(card_->width(), titleWidth), card_->y() + card_->height());
}

QRect StillFrame::cardRect() const { return card_->geometry(); }

void StillFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TextStyle::callout.draw(painter, QRectF(0, 0, width(), titleHeight()), title_, Colours::textSecondary.color());
}

KitIconButton::KitIconButton(const IconDrawing& icon, QWidget* parent) : QWidget(parent), icon_(icon) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_Hover);
}

void KitIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, side, side);
    painter.fillPath(Shapes::continuousRect(frame, 8), (hover_ ? Colours::fillHover : Colours::fillRest).color());
    // Centred: (36 - 16) / 2 = 10, so the glyph covers 10 to 26 both ways.
    const QRectF glyph((side - 16) / 2.0, (side - 16) / 2.0, 16, 16);
    icon_.draw(painter, glyph, Colours::gray11.color(), true);
}

void KitIconButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void KitIconButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

// Only references to the style and the colour are kept, so both must outlive the caption.
KitCaption::KitCaption(QString text, const TextStyle& style, const ColourToken& colour, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(style), colour_(colour) {
    setFixedSize(sizeHint());
    setAccessibleName(text_);
}

QSize KitCaption::sizeHint() const { return {int(std::ceil(style_.width(text_))), int(std::ceil(style_.lineHeight))}; }

void KitCaption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    style_.draw(painter, QRectF(rect()), text_, colour_.color());
}

namespace {

QBoxLayout* bareLayout(QBoxLayout* layout, int spacing, int padding) {
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    // The layout holds its widget at exactly its size hint, so the widget follows when a child's
    // hint changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return layout;
}

} // namespace

QWidget* kitColumn(std::vector<QWidget*> children, int spacing, int padding) {
    auto* column = new QWidget;
    auto* layout = bareLayout(new QVBoxLayout(column), spacing, padding);
    // Adding a child to the layout makes it a child of `column`. The column itself has no parent
    // yet, so the caller must place it somewhere that owns it.
    for (auto* child : children) layout->addWidget(child, 0, Qt::AlignLeft | Qt::AlignTop);
    column->adjustSize();
    return column;
}

void layKitColumns(QWidget* still, std::vector<QWidget*> left, std::vector<QWidget*> right, int width, int height) {
    auto* columns = new QHBoxLayout(still);
    columns->setContentsMargins(24, 24, 24, 24);
    columns->setSpacing(32);
    columns->addWidget(kitColumn(std::move(left), 8), 0, Qt::AlignTop);
    columns->addWidget(kitColumn(std::move(right), 12), 0, Qt::AlignTop);
    // The stretch takes the width left over, which keeps both columns at the left of a wide still.
    columns->addStretch(1);
    // The hint already includes the 24-point margins: a tallest column of 300 asks for 348, so a
    // `height` of 320 gives a still 348 high, and one of 400 stays 400.
    still->setFixedSize(width, std::max(height, columns->sizeHint().height()));
}

QWidget* kitRow(std::vector<QWidget*> children, int spacing) {
    auto* row = new QWidget;
    auto* layout = bareLayout(new QHBoxLayout(row), spacing, 0);
    for (auto* child : children) layout->addWidget(child, 0, Qt::AlignVCenter);
    row->adjustSize();
    return row;
}

// `items_` copies the list before the body moves `items` into kitRow, so items() still returns the
// widgets after the row has taken them in.
KitLabelledRow::KitLabelledRow(QString caption, std::vector<QWidget*> items, int spacing, QWidget* parent)
    : QWidget(parent), items_(items) {
    auto* layout = bareLayout(new QVBoxLayout(this), 8, 0);
    caption_ = new KitCaption(std::move(caption), TextStyle::callout, Colours::textSecondary, this);
    layout->addWidget(caption_, 0, Qt::AlignLeft);
    layout->addWidget(kitRow(std::move(items), spacing), 0, Qt::AlignLeft);
    adjustSize();
}

QString KitLabelledRow::caption() const { return caption_->text(); }

namespace KitSection {

Toasts& toasts() {
    // Allocated once and never deleted, so the stack stays valid for anything that still refers to
    // it while the process exits.
    static Toasts* stack = new Toasts;
    return *stack;
}

// show takes the seconds before the action, the other way round from the parameters here.
std::string toast(Toasts& stack, const std::string& text, Toasts::Tone tone, std::optional<std::string> actionTitle,
                  Toasts::Action action, double seconds) {
    // The stack's own show trims to three without animation, stores the action (the do-nothing one
    // when there is none), brings the card in with the show curve, plays the tone's sound and
    // dismisses by id after `seconds`. An empty action keeps a toast without a title buttonless.
    return stack.show(text, tone, std::move(actionTitle), seconds, std::move(action));
}

const std::vector<ToastButton>& toastButtons() {
    using Tone = Toasts::Tone;
    // Static and const, so a reference to one element stays valid for the whole run.
    // KitSectionView's click handlers capture such references, so a list built per call would
    // leave them dangling.
    static const std::vector<ToastButton> buttons = {
        {"Saved", "Saved to All", Tone::success, std::nullopt, 2},
        {"Moved to Trash", "Moved to Trash", Tone::quiet, "Undo", 6},
        {"Couldn't copy", "Couldn't copy", Tone::error, "Got it", 6},
        {"Importing…", "Importing…", Tone::info, std::nullopt, 2},
        {"Long words", "Library moved. You can delete the old folder.", Tone::info, "Open", 6},
    };
    return buttons;
}

std::string press(const ToastButton& button, Toasts& stack) {
    // The sample buttons' actions do nothing beyond what the stack does when a button is pressed.
    return toast(stack, button.text, button.tone, button.actionTitle, {}, button.seconds);
}

} // namespace KitSection

} // namespace roza
