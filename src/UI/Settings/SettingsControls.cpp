/*
 * Provides the parts settings pages are built from: a section holds content under a heading, a
 * card stacks rows, and a row sets a title block beside or above a control. A row follows the
 * model's highlighted anchor and eases an opacity, but the card behind it paints that fill, so the
 * highlight shows only for rows inside a card. Wrapping texts are fitted to their width again
 * whenever the width or the words change. Colour tokens are held by reference or pointer and
 * turned into colours at paint time, so they must outlive the widgets. The sizes given by the size
 * hints and those used in painting are worked out separately and have to agree.
 */
#include "UI/Settings/SettingsControls.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Shapes.h"
#include "kit/ScreenKit.h"
#include "UI/Settings/SettingsModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// A glyph drawn at a fixed size, taking no clicks.
class GlyphView : public QWidget {
public:
    // Keeps the ink token by reference and asks it for a colour at each paint, so the token has to
    // outlive the view.
    GlyphView(const IconDrawing& drawing, double size, const ColourToken& ink, QWidget* parent)
        : QWidget(parent), icon_{drawing, size, true}, ink_(ink) {
        setFixedSize(int(size), int(size));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        AccessibleRole::hide(this); // a mark: the heading beside it says what it means
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        icon_.paint(painter, rect(), ink_.color());
    }

private:
    Icon icon_;
    const ColourToken& ink_;
};

} // namespace

// --- section -------------------------------------------------------------------------------------

SettingsSection::SettingsSection(std::optional<QString> title, const IconDrawing* icon, std::optional<QString> sub,
                                 QWidget* content, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    // The column stops growing at columnWidth; in a wider section the layout leaves the spare room
    // on both sides of it.
    column->setMaximumWidth(int(columnWidth));
    outer->addWidget(column);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // Without a title no header is built, and the icon and the sub line are not used.
    if (title) {
        header_ = new QWidget(column);
        auto* head = new QVBoxLayout(header_);
        head->setContentsMargins(0, 0, 0, 0);
        head->setSpacing(2);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        if (icon) line->addWidget(new GlyphView(*icon, 16, Colours::gray10, header_));
        auto* heading = new ScreenText(*title, TextStyle::headline, Colours::gray12, header_);
        heading->setOneLine(true);
        AccessibleRole::set(heading, QAccessible::Heading);
        heading->setAccessibleName(*title);
        line->addWidget(heading, 1);
        head->addLayout(line);
        if (sub) {
            auto* subLine = new QHBoxLayout;
            // 16 of glyph and 8 of spacing: the sub line starts under the heading's words, not
            // under the glyph.
            if (icon) subLine->addSpacing(24);
            subLine->addWidget(new ScreenText(*sub, TextStyle::caption, Colours::gray10, header_), 1);
            head->addLayout(subLine);
        }
        stack->addWidget(header_);
    }
    // The layout makes the content a child of the column, so the section owns it from here on.
    stack->addWidget(content);
}

// --- card ------------------------------------------------------------------------------------------

SettingsCard::SettingsCard(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // No spacing between rows: each brings its own insets and dividing line, and a flashed row's
    // fill reaches the edge of its neighbour.
    stack->setSpacing(0);
}

void SettingsCard::addRow(SettingsRow* row) { addWidget(row); }

void SettingsCard::addWidget(QWidget* widget) {
    widget->setParent(this);
    // The cast rests on the constructor having installed a QVBoxLayout; the card's layout must not
    // be exchanged for another kind.
    static_cast<QVBoxLayout*>(layout())->addWidget(widget);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Shapes::continuousRect(QRectF(rect()), 12);
    painter.fillPath(shape, Colours::settingsCard.color());
    // A flashed row's fill, clipped to the card's corners.
    painter.setClipPath(shape);
    // Rows carry no meta-object of their own, so a widget is told to be a row by its C++ type; a row
    // may sit inside a widget of its own (a service with its editor) and is found there too.
    for (QWidget* child : findChildren<QWidget*>()) {
        const auto* row = dynamic_cast<const SettingsRow*>(child);
        // The opacity is above 0 while a row is lit and while it fades, so a row on its way out is
        // still painted.
        if (!row || row->highlightOpacity() <= 0) continue;
        QColor fill = Colours::fillHover.color();
        // The fill's own alpha is scaled, not replaced: were the token's alpha 0.1, a row half
        // faded would be painted at 0.05.
        fill.setAlphaF(float(fill.alphaF() * row->highlightOpacity()));
        // Mapped to the card because a nested row's own position is counted from the widget around
        // it.
        painter.fillRect(QRect(row->mapTo(this, QPoint(0, 0)), row->size()), fill);
    }
}

// --- row -------------------------------------------------------------------------------------------

SettingsRow::SettingsRow(SettingsModel* settings, QString title, Options options, QWidget* control, QWidget* parent)
    : QWidget(parent), settings_(settings), title_(std::move(title)), options_(std::move(options)), control_(control),
      lit_(highlighted()), highlight_(this, lit_ ? 1 : 0, 0.2) {
    // lit_ and highlight_ are set by calling highlighted() in the initialiser list, which reads
    // settings_ and options_; those two must stay declared ahead of them. A row made while its
    // anchor is highlighted starts at full strength instead of easing in.
    setObjectName(QString::fromStdString(identity()));
    auto* body = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    // The rule above a row after the first is a line of its own, 1 high, over the 12 of the body's
    // inset (not painted inside it). The body reaches 4 into that inset on every side and lays its
    // parts out 4 in, so that what a control draws just past its frame (a picture tile's ring) has
    // room to show.
    constexpr int room = 4;
    // With a room of 4 the first row gets margins of 12, 8, 12 and 8, and a later row 12, 9, 12
    // and 8. The body's own 4 brings the parts to 16 from the sides and 12 from the bottom, and to
    // 12 or 13 from the top.
    outer->setContentsMargins(16 - room, (options_.first ? 12 : 1 + 12) - room, 16 - room, 12 - room);
    outer->setSpacing(0);
    outer->addWidget(body);

    auto* titleBlock = new QWidget(body);
    auto* block = new QVBoxLayout(titleBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(2);
    titleText_ = new ScreenText(title_, TextStyle::body, Colours::gray12, titleBlock);
    block->addWidget(titleText_);
    // Made even when there is no sub, and then hidden, so that setSub() can fill it later.
    // subColour is dereferenced in either case and must not be null.
    subText_ = new ScreenText(options_.sub.value_or(QString()), TextStyle::caption, *options_.subColour, titleBlock);
    subText_->setVisible(options_.sub && !options_.sub->isEmpty());
    block->addWidget(subText_);
    if (options_.below) {
        block->addSpacing(2);
        options_.below->setParent(titleBlock);
        block->addWidget(options_.below);
    }

    // Stacked puts the control under the title block. The other form lays out leading, title block
    // and control in one line; options_.leading is placed only there.
    if (options_.stacked) {
        auto* stack = new QVBoxLayout(body);
        stack->setContentsMargins(room, room, room, room);
        stack->setSpacing(int(options_.stackGap));
        stack->addWidget(titleBlock);
        if (control_) {
            // A control that grows (a progress bar with its line) takes the row's whole width; any
            // other keeps its own, at the leading edge.
            control_->setParent(body);
            const bool grows = control_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
            // An empty alignment lets the control fill the cell, while AlignLeft holds it to its
            // preferred width.
            stack->addWidget(control_, 0, grows ? Qt::Alignment() : Qt::AlignLeft);
        }
    } else {
        auto* line = new QHBoxLayout(body);
        line->setContentsMargins(room, room, room, room);
        line->setSpacing(8);
        const Qt::Alignment align = options_.topAligned ? Qt::AlignTop : Qt::AlignVCenter;
        if (options_.leading) {
            options_.leading->setParent(body);
            line->addWidget(options_.leading, 0, align);
        }
        line->addWidget(titleBlock, 1, align);
        if (control_) {
            control_->setParent(body);
            // Replaces the policy the control came with: a field that would expand keeps to its
            // size hint, and the title block takes the spare width through its stretch of 1.
            control_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            line->addWidget(control_, 0, align);
        }
    }

    // A row may be made without a model; highlighted() is then false for good and there is nothing
    // to follow.
    if (settings_) connect(settings_, &SettingsModel::changed, this, &SettingsRow::follow);
}

std::string SettingsRow::identity() const { return options_.anchor.value_or(title_.toStdString()); }

bool SettingsRow::highlighted() const {
    // Needs a real anchor: a row known only by its title has an identity() but is not lit, even if
    // the model names that title.
    return settings_ && options_.anchor && settings_->highlighted() == options_.anchor;
}

void SettingsRow::setTitle(const QString& title) {
    if (title == title_) return;
    // The identity stays: a row is still found by the anchor or title it was made with.
    title_ = title;
    titleText_->setText(title);
}

void SettingsRow::setSub(const std::optional<QString>& sub) {
    if (sub == options_.sub) return;
    options_.sub = sub;
    subText_->setText(sub.value_or(QString()));
    // An empty string hides the line just as no value does, so no blank line is left under the
    // title.
    subText_->setVisible(sub && !sub->isEmpty());
    // The new words may take more or fewer lines at the same width, with no resize event to
    // follow.
    fitSub();
}

void SettingsRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitSub();
}

void SettingsRow::fitSub() {
    // isHidden() tells whether the line itself was hidden. isVisible() would also be false while
    // the window is not yet up, and the height would then not be fitted in time for the first
    // show.
    if (subText_->isHidden() || subText_->width() <= 0) return;
    const int height = subText_->heightForWidth(subText_->width());
    // Written only when it differs, because a new minimum can cause another resize and so another
    // call.
    if (height > 0 && height != subText_->minimumHeight()) subText_->setMinimumHeight(height);
}

void SettingsRow::follow() {
    const bool lit = highlighted();
    // The model's signal does not say what changed, so the row starts its ease only when its own
    // lit state has turned.
    if (lit == lit_) return;
    lit_ = lit;
    highlight_.setLit(lit);
}

void SettingsRow::paintEvent(QPaintEvent*) {
    if (options_.first) return;
    QPainter painter(this);
    painter.fillRect(QRectF(16, 0, std::max(0, width() - 32), 1), Colours::divider.color());
}

// --- check and badge -------------------------------------------------------------------------------

SettingsCheck::SettingsCheck(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    // The words are painted, not held in a text widget, so role and name are what a screen reader
    // has to go by.
    AccessibleRole::set(this, QAccessible::StaticText);
    setAccessibleName(text_);
}

QSize SettingsCheck::sizeHint() const {
    // 16 of mark and 4 of gap make the 20 at which paintEvent() starts the words. Both must
    // measure with the same semibold style, and rounding up keeps the end of the last letter in
    // the widget.
    return {int(std::ceil(16 + 4 + TextStyle::callout.withWeight(TextStyle::Weight::semibold).width(text_))), 20};
}

void SettingsCheck::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Colours::green11.color();
    Icon{IconDrawing::verified(), 16, true}.paint(painter, QRectF(0, (height() - 16) / 2.0, 16, 16), ink);
    const TextStyle style = TextStyle::callout.withWeight(TextStyle::Weight::semibold);
    style.draw(painter, QRectF(20, (height() - style.lineHeight) / 2, width() - 20, style.lineHeight), text_, ink);
}

SettingsBadge::SettingsBadge(QString text, Tone tone, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tone_(tone) {
    AccessibleRole::set(this, QAccessible::StaticText);
    setAccessibleName(text_);
}

QSize SettingsBadge::sizeHint() const { return sizeFor(text_).toSize(); }

QSizeF SettingsBadge::sizeFor(const QString& text) {
    // The 12 is the 6 that paint() leaves at each end. A text 40.2 wide gives 52.2, rounded up to
    // 53.
    return {std::ceil(TextStyle::caption.withWeight(TextStyle::Weight::semibold).width(text) + 12), 16};
}

void SettingsBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), text_, tone_);
}

void SettingsBadge::paint(QPainter& painter, const QRectF& box, const QString& text, Tone tone) {
    const bool info = tone == Tone::info;
    // The kit's capsule with continuous corners (at a badge's 16 points they end in half circles).
    painter.fillPath(Shapes::continuousRect(box, 999), (info ? Colours::blue3 : Colours::red3).color());
    const TextStyle style = TextStyle::caption.withWeight(TextStyle::Weight::semibold);
    style.draw(painter,
               QRectF(box.x() + 6, box.y() + (box.height() - style.lineHeight) / 2, box.width() - 12, style.lineHeight),
               text, (info ? Colours::blue11 : Colours::red11).color());
}

// --- button ----------------------------------------------------------------------------------------

SettingsButton::SettingsButton(QString title, Kind kind, bool square, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), square_(square), hoverFade_(this) {
    // The title may be empty for a button that shows only a glyph; its maker then sets an
    // accessible name, as ServiceRow does for its more button.
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

void SettingsButton::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    update();
}

void SettingsButton::setActive(bool active) {
    active_ = active;
    update();
}

// Chooses the fill for a state; null means none is painted, as for a ghost button at rest. A press
// wins over the other states. For primary and ghost, active looks the same as hovered, while
// secondary pays active no heed. paintEvent() asks for the resting, hovered and pressed fills
// separately, to ease between the first two.
const ColourToken* SettingsButton::fill(Kind kind, bool pressed, bool hovered, bool active) {
    switch (kind) {
    case Kind::primary:
        if (pressed) return &Colours::blue11;
        return hovered || active ? &Colours::blue10 : &Colours::blue9;
    case Kind::secondary:
        if (pressed) return &Colours::fillPressed;
        return hovered ? &Colours::fillHover : &Colours::fillRest;
    case Kind::ghost:
        if (pressed) return &Colours::fillPressed;
        return hovered || active ? &Colours::fillHover : nullptr;
    }
    return nullptr;
}

// A glyph counts as 16 in place of the title. An icon adds 12, and 6 more before a title: with a
// title 50 wide that is 50 + 6 + 12, and 20 of side room makes 88. A square button has no side
// room and is at least 28 wide.
QSize SettingsButton::sizeHint() const {
    double label = text().isEmpty() ? 0 : TextStyle::bodyEmphasis.width(text());
    if (glyph_) label = 16;
    if (icon_) label += (label > 0 ? 6 : 0) + 16 - 4;
    const double width = square_ ? std::max(28.0, label) : label + 20;
    return {int(std::ceil(width)), 28};
}

void SettingsButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so fill, glyph and title fade alike.
    if (!isEnabled()) painter.setOpacity(0.45);
    const QPainterPath outline = shape();
    // The hover fill eases in and out over 0.08 s; a press shows at once.
    const double lit = isEnabled() ? hoverFade_.value() : 0;
    paintEasedFill(painter, outline, fill(kind_, false, false, active_), fill(kind_, false, true, active_),
                   isDown() ? fill(kind_, true, true, active_) : nullptr, lit);
    // A glyph stands alone in the middle; the title and icon below are not reached.
    if (glyph_) {
        Icon{*glyph_, 16, true}.paint(painter, QRectF(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16),
                                      Colours::secondaryInk.color());
        return;
    }
    const QColor ink = (kind_ == Kind::primary ? Colours::onFill : Colours::gray12).color();
    const double textWidth = text().isEmpty() ? 0 : TextStyle::bodyEmphasis.width(text());
    // The glyph is pulled 4 points towards the leading side: it stands 12 wide in the row, 6 before
    // the title, and draws its 16 points from 4 before the row's start.
    const double iconWidth = icon_ ? 16 - 4 : 0;
    const double gap = icon_ && textWidth > 0 ? 6 : 0;
    // Icon, gap and title are centred as one group. In a button 88 wide with a title of 50 the
    // group is 68, so x is 10: the icon is drawn from 6 to 22 and the title starts at 28.
    double x = (width() - (iconWidth + gap + textWidth)) / 2;
    if (icon_) {
        Icon{*icon_, 16, true}.paint(painter, QRectF(x - 4, (height() - 16) / 2.0, 16, 16), ink);
        x += iconWidth + gap;
    }
    if (textWidth > 0)
        TextStyle::bodyEmphasis.draw(
            painter, QRectF(x, (height() - TextStyle::bodyEmphasis.lineHeight) / 2, textWidth + 1, height()), text(),
            ink);
}

void SettingsButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    hoverFade_.setLit(true);
}

void SettingsButton::leaveEvent(QEvent*) {
    hover_ = false;
    hoverFade_.setLit(false);
}

QPainterPath SettingsButton::shape() const {
    // Half the height makes a capsule; a square button gets a fixed corner of 8. paintEvent() and
    // hitButton() both use this outline, so a change here moves the look and the click area
    // together.
    return Shapes::continuousRect(QRectF(rect()), square_ ? 8 : height() / 2.0);
}

// A click in a corner outside the curve, such as at (0, 0), does not press the button.
bool SettingsButton::hitButton(const QPoint& pos) const { return shape().contains(QPointF(pos)); }

// --- field -----------------------------------------------------------------------------------------

SettingsField::SettingsField(QString text, std::function<void(const QString&)> changed, Options options,
                             QWidget* parent)
    : QWidget(parent), options_(std::move(options)), editor_(new QLineEdit(this)) {
    setFixedHeight(int(options_.height));
    setAttribute(Qt::WA_Hover);
    editor_->setFrame(false);
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    editor_->setFont(options_.style.font());
    editor_->setEchoMode(options_.secure ? QLineEdit::Password : QLineEdit::Normal);
    editor_->setAlignment((options_.trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    editor_->setAccessibleName(options_.accessibility);
    // Set before textChanged is connected, so the starting text is not reported to `changed` as an
    // edit.
    editor_->setText(text);
    // The field's own fill shows through: a palette alone leaves the style's white panel in a
    // dialog's card, which draws its children through a graphics effect.
    editor_->setStyleSheet("QLineEdit { background: transparent; border: none; padding: 0; }");
    // Keyboard focus goes to the inner editor, but the fill that shows it is painted by this
    // widget; the filter tells it when to repaint.
    editor_->installEventFilter(this);
    auto* line = new QHBoxLayout(this);
    const int inset = int(sideInset(options_.height));
    line->setContentsMargins(inset, 0, inset, 0);
    line->addWidget(editor_);
    // The repaint is for the placeholder, which this widget draws and which comes and goes with
    // the text. `changed` may be empty and is tested before the call.
    connect(editor_, &QLineEdit::textChanged, this, [this, changed = std::move(changed)](const QString& now) {
        if (changed) changed(now);
        update();
    });
    connect(editor_, &QLineEdit::returnPressed, this, [this] {
        if (options_.onSubmit) options_.onSubmit();
    });
}

QString SettingsField::text() const { return editor_->text(); }

// A different text goes out through textChanged, so `changed` is called for it just as for typing.
void SettingsField::setText(const QString& text) { editor_->setText(text); }

bool SettingsField::placeholderShown() const { return editor_->text().isEmpty(); }

const ColourToken& SettingsField::fillFor(const ColourToken& rest, bool focused, bool hovered) {
    // Focus wins over hover: a field being edited keeps its look as the pointer comes and goes.
    if (focused) return Colours::fillPressed;
    if (hovered) return Colours::fillHover;
    return rest;
}

QSize SettingsField::sizeHint() const { return {200, int(options_.height)}; }

void SettingsField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Shapes::continuousRect(QRectF(rect()), 8);
    painter.fillPath(shape, fillFor(*options_.rest, editor_->hasFocus(), hover_).color());
    if (options_.ring) {
        // Along the inside of the same outline: the 1-point line's middle runs half a point in.
        painter.setPen(QPen(options_.ring->color(), 1));
        // The radius shrinks by the same half point as the box, from 8 to 7.5, so the line stays
        // parallel to the fill's edge.
        painter.drawPath(Shapes::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
    }
    // The editor's own text colour follows the appearance at each paint.
    QPalette palette = editor_->palette();
    // Setting a palette asks for a repaint, so it is done only when the colour differs; otherwise
    // each paint would bring on the next.
    if (palette.color(QPalette::Text) != options_.ink->color()) {
        palette.setColor(QPalette::Text, options_.ink->color());
        editor_->setPalette(palette);
    }
    // The placeholder gives way to text, not to focus, so it stays in an empty field that is being
    // edited.
    if (placeholderShown() && !options_.placeholder.isEmpty()) {
        const QRectF box = QRectF(editor_->geometry());
        const double width = options_.style.width(options_.placeholder);
        // A trailing placeholder ends at the editor's right edge: 60 wide in a box that ends at
        // 190, it starts at 130.
        const double x = options_.trailing ? box.right() - width : box.left() + 2;
        options_.style.draw(painter,
                            QRectF(x, (height() - options_.style.lineHeight) / 2, width + 1, options_.style.lineHeight),
                            options_.placeholder, Colours::gray10.color());
    }
}

void SettingsField::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void SettingsField::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void SettingsField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Holds for each show, not just the first: a field made with startsFocused asks for the focus
    // again when it is hidden and shown once more.
    if (!options_.startsFocused) return;
    QPointer<QLineEdit> editor(editor_);
    // Waits for the event loop, so the focus is asked for after the present show has been dealt
    // with. With `this` as context the call is dropped if the field goes first.
    QTimer::singleShot(0, this, [editor] {
        if (editor) editor->setFocus(Qt::OtherFocusReason);
    });
}

bool SettingsField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    // The filter only looks on: the base call gives false, so the editor still receives its focus
    // events.
    return QWidget::eventFilter(watched, event);
}

} // namespace roza
