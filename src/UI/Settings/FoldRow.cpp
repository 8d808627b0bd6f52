/*
 * Builds a clickable row out of a title, a detail and a chevron, and keeps whether its fold is
 * open. A click flips that state, updates the row and then tells the owner through the callback;
 * the row itself neither shows nor hides the folded rows. The highlight is worked out at paint
 * time from the settings model, so a change there needs only a repaint.
 */
#include "UI/Settings/FoldRow.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/ScreenKit.h"
#include "UI/Settings/AddLibraryRow.h"
#include "UI/Settings/SettingsModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace roza {

namespace {

class Chevron : public QWidget {
public:
    // Refers to the row's own flag instead of copying it, so a repaint is enough to turn the
    // chevron. The flag has to live as long as this widget paints.
    explicit Chevron(const bool& open, QWidget* parent) : QWidget(parent), open_(open) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Icon{open_ ? IconDrawing::chevronUp() : IconDrawing::chevronDown(), 16, false}.paint(
            painter, rect(), Colours::secondaryInk.color());
    }

private:
    const bool& open_;
};

} // namespace

FoldRow::FoldRow(SettingsModel* settings, QString title, QString detail, bool open, std::function<void(bool)> toggled,
                 std::optional<std::string> anchor, QWidget* parent)
    : QWidget(parent), settings_(settings), anchor_(std::move(anchor)), setOpen_(std::move(toggled)), open_(open) {
    // A row without an anchor is named after its title.
    setObjectName(QString::fromStdString(anchor_.value_or(title.toStdString())));
    auto* label = new QWidget;
    auto* line = new QHBoxLayout(label);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* titleText = new ScreenText(title, TextStyle::bodyEmphasis, Colours::gray12, label);
    titleText->setOneLine(true);
    titleText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as wide as its words
    line->addWidget(titleText);
    auto* detailText = new ScreenText(detail, TextStyle::caption, Colours::gray10, label);
    detailText->setOneLine(true);
    detailText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as wide as its words
    line->addWidget(detailText);
    // The stretch takes the spare width and pushes the chevron to the trailing edge; the spacing
    // after it keeps a gap when no width is spare.
    line->addStretch(1);
    line->addSpacing(8);
    chevron_ = new Chevron(open_, label);
    line->addWidget(chevron_);
    button_ = new AddLibraryRowStyle(label, this);
    button_->setAccessibleName(title + ": " + detail);
    // Whether the fold is open is the button's value; AT-SPI carries no value of a button, so a reader
    // there hears it from the description.
    AccessibleRole::setValue(button_, [this] { return openWord(); });
    button_->setAccessibleDescription(openWord());
    // The state changes before the callback runs, so an owner that asks isOpen() there gets the
    // new answer.
    connect(button_, &QAbstractButton::clicked, this, [this] {
        const bool next = !open_;
        setOpen(next);
        if (setOpen_) setOpen_(next);
    });
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(button_);
    if (settings_) connect(settings_, &SettingsModel::changed, this, qOverload<>(&QWidget::update));
}

// Does not call the owner's callback, so the owner can set the state from code without being
// called back.
void FoldRow::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    button_->setAccessibleDescription(openWord());
    chevron_->update();
}

QString FoldRow::openWord() const { return open_ ? QStringLiteral("Open") : QStringLiteral("Closed"); }

// False once the model is gone, and for a row that has no anchor.
bool FoldRow::highlighted() const { return settings_ && anchor_ && settings_->highlighted() == anchor_; }

// The highlight goes first so the divider stays visible on it. The divider is inset by 16 on both
// sides: in a width of 400 it runs from 16 to 384.
void FoldRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (highlighted()) painter.fillRect(rect(), Colours::fillHover.color());
    // A fold row always follows rows of its card: the card's divider above it.
    painter.fillRect(QRectF(16, 0, std::max(0, width() - 32), 1), Colours::divider.color());
}

} // namespace roza
