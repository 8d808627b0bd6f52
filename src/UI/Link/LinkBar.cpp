/*
 * Builds, places and paints the controls across the top of a link's full view, and turns clicks
 * and typed text into calls on the link's view model and its web page. News comes back through the
 * page's changed signal, on which LinkHeader switches Back and Forward on or off and AddressBar
 * hands the current address to its field. Pointer and editing state pick the target of a fade, and
 * painting reads how far that fade has come. An edit in the field is closed by its loss of focus,
 * so submitting and giving up both move the focus first.
 */
#include "UI/Link/LinkBar.h"

#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/FieldInk.h"
#include "kit/Kit.h"
#include "kit/TooltipAnchor.h"
#include "UI/FullView/Viewer.h"
#include "UI/Link/LinkViewModel.h"
#include "UI/Link/plain/LinkRules.h"
#include "UI/WebPage/plain/WebAddressRules.h"
#include "UI/WebPage/WebPage.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace roza {

namespace {

constexpr double kDisabledGlyph = 0.45;
const QString kOpenWords = QStringLiteral("Open in browser");

} // namespace

namespace LinkBar {

void paintBarIcon(QPainter& painter, const QRectF& frame, const IconDrawing& icon, bool turned, bool enabled) {
    painter.save();
    painter.setOpacity(painter.opacity() * (enabled ? 1 : kDisabledGlyph));
    if (turned) {
        // Rotation is about the origin, so the frame's centre is moved there and back; a bare
        // rotate would throw the glyph out of its frame.
        const QPointF centre = frame.center();
        painter.translate(centre);
        painter.rotate(180);
        painter.translate(-centre);
    }
    Icon{icon, 16, true}.paint(painter, frame, Colours::primaryInk.color());
    painter.restore();
}

BarFillButton::BarFillButton(Shape shape, bool clear, QWidget* parent)
    : QAbstractButton(parent), shape_(shape), clear_(clear), pressScale_(0.94, this), lit_(this) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // Tracking delivers moves with no mouse button held, which pointerAt() needs to notice the
    // pointer crossing the shape's edge inside the widget.
    setMouseTracking(true);
    connect(this, &QAbstractButton::pressed, this, [this] { pressScale_.setPressed(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressScale_.setPressed(false); });
}

// The first call makes the one TooltipAnchor and later calls update it. An empty shortcut is
// passed on as no shortcut at all.
void BarFillButton::setTip(const QString& text, const QString& shortcut) {
    if (Kit::drawsStill()) return;
    const std::optional<QString> keys = shortcut.isEmpty() ? std::nullopt : std::optional<QString>(shortcut);
    if (tip_)
        tip_->update(text, keys);
    else
        tip_ = new TooltipAnchor(this, text, keys);
}

// Painting, lighting and clicks all take their outline from here, so a change of shape reaches all
// three. The circle has the shorter side as its diameter and sits in the middle: a 40 by 32 rect
// gives a circle 32 across, starting 4 points in.
QPainterPath BarFillButton::shapePath() const {
    const QRectF bounds = rect();
    if (shape_ == Shape::capsule) return Shapes::continuousRect(bounds, 999);
    QPainterPath circle;
    const double side = std::min(bounds.width(), bounds.height());
    circle.addEllipse(QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side));
    return circle;
}

// Tests the middle of the pixel, not its top left corner. In a 32 point circle the corner pixel
// (0, 0) is tested at (0.5, 0.5), about 21.9 from the centre and so outside the radius of 16: a
// click there is not taken.
bool BarFillButton::hitButton(const QPoint& pos) const {
    return shapePath().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

// Has to run after each change of pointer_ or of the enabled state, as the fade keeps its old
// target until told otherwise.
void BarFillButton::followLit() { lit_.setLit(LinkRules::barFill(pointer_, false, isEnabled(), clear_, false).lit); }

void BarFillButton::pointerAt(const QPointF& at) {
    const bool over = shapePath().contains(at);
    // Moves that stay on one side of the edge end here and leave the fade alone.
    if (over == pointer_) return;
    pointer_ = over;
    followLit();
}

void BarFillButton::enterEvent(QEnterEvent* event) {
    pointerAt(event->position());
    QAbstractButton::enterEvent(event);
}

void BarFillButton::mouseMoveEvent(QMouseEvent* event) {
    pointerAt(event->position());
    QAbstractButton::mouseMoveEvent(event);
}

// A leave brings no position, so the pointer is taken to be off the shape without testing it.
void BarFillButton::leaveEvent(QEvent* event) {
    pointer_ = false;
    followLit();
    QAbstractButton::leaveEvent(event);
}

// The enabled state feeds the lit decision, the press scale and the glyph's opacity. The repaint
// is asked for outright, since the fill's target may not change at all while the glyph must.
void BarFillButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        followLit();
        update();
    }
    QAbstractButton::changeEvent(event);
}

void BarFillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double scale = isEnabled() ? pressScale_.current() : 1;
    // Scales about the centre, so the button shrinks in place. The transform stays on for
    // paintLabel(), so glyph and fill shrink together; hitButton() knows nothing of it, so the
    // area that takes the click keeps its size.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    // The lit colour fades in over the resting one; a clear button has no resting fill, so its lit
    // fill fades in from nothing.
    const double lit = lit_.value();
    const QPainterPath shape = shapePath();
    painter.save();
    // At a lit value of 0.25 the resting fill is drawn whole and the lit one over it at a quarter
    // opacity; at 1 the lit one is drawn alone. The restore below drops that opacity, or the label
    // would fade along with the fill.
    if (!clear_ && lit < 1) painter.fillPath(shape, Colours::linkButton.color());
    if (lit > 0) {
        painter.setOpacity(lit);
        painter.fillPath(shape, Colours::linkButtonHover.color());
    }
    painter.restore();
    paintLabel(painter, rect());
}

// The label is not drawn: it becomes the accessible name, which a button showing just a glyph
// needs for screen readers.
BarButton::BarButton(const IconDrawing& icon, bool turned, const QString& label, int size, bool clear, QWidget* parent)
    : BarFillButton(Shape::circle, clear, parent), icon_(icon), turned_(turned) {
    setFixedSize(size, size);
    setAccessibleName(label);
}

void BarButton::paintLabel(QPainter& painter, const QRectF& bounds) {
    paintBarIcon(painter, bounds, icon_, turned_, isEnabled());
}

OpenButton::OpenButton(QWidget* parent) : BarFillButton(Shape::capsule, false, parent) {
    setAccessibleName(kOpenWords);
    setFixedSize(sizeHint());
}

// Static, so LinkHeader can weigh the wide button's width without asking the widget. It hides
// QWidget::width(): a call through an OpenButton pointer measures the words again and does not
// read the widget's geometry.
double OpenButton::width() {
    return LinkRules::openButtonWidth(QFontMetricsF(TextStyle::bodyEmphasis.font()).horizontalAdvance(kOpenWords));
}

QSize OpenButton::sizeHint() const { return {int(width()), 32}; }

// The glyph takes 16 points starting 8 in, and the words start at 28, which leaves 4 between them.
// The width from LinkRules::openButtonWidth() has to leave room for these insets.
void OpenButton::paintLabel(QPainter& painter, const QRectF& bounds) {
    paintBarIcon(painter, QRectF(bounds.left() + 8, bounds.top(), 16, bounds.height()), IconDrawing::open(), false,
                 isEnabled());
    const TextStyle& style = TextStyle::bodyEmphasis;
    const double top = bounds.top() + (bounds.height() - style.lineHeight) / 2;
    style.draw(painter, QRectF(bounds.left() + 28, top, bounds.width() - 28, style.lineHeight), kOpenWords,
               Colours::textPrimary.color());
}

} // namespace LinkBar

AddressField::AddressField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setFont(TextStyle::bodyEmphasis.font());
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = palette();
    // With no ground of its own, the field lets the capsule that AddressBar paints show through,
    // resting or lit.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    FieldInk::follow(*this, Colours::textPrimary); // its words follow a change of light and dark
    setAccessibleName(QStringLiteral("Address"));
}

void AddressField::setAddress(const std::string& full) {
    // Stored even during an edit, whose text is left alone; when the edit ends, focusOutEvent()
    // shows this newest address and not the one the edit began with.
    full_ = full;
    if (editing_) return;
    setText(QString::fromStdString(full_));
    setCursorPosition(0);
    update();
}

void AddressField::setEditable(bool editable) {
    editable_ = editable;
    setReadOnly(!editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    // Giving up focus runs focusOutEvent(), which closes an edit in progress and drops its text.
    if (!editable && hasFocus()) clearFocus();
}

void AddressField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!editable_ || editing_) return;
    // Set before editingChanged is called, because AddressBar's handler asks editing() when it
    // works out its fill.
    editing_ = true;
    setText(QString::fromStdString(full_));
    if (editingChanged) editingChanged(true);
    // All of it selected once the click that focused the field has placed its caret.
    QTimer::singleShot(0, this, [this] {
        // Focus may have gone again by the time the timer fires, and the resting text must not be
        // left selected.
        if (editing_) selectAll();
    });
    update();
}

void AddressField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!editing_) return;
    // Text typed and not submitted is dropped.
    editing_ = false;
    setText(QString::fromStdString(full_));
    setCursorPosition(0);
    if (editingChanged) editingChanged(false);
    update();
}

// The order matters. The text is copied before the focus moves, because focusOutEvent() puts full_
// back in the field. submit is called last, with the edit closed, so an address the page reports
// in answer is shown by setAddress() and not merely stored.
void AddressField::finish(bool submitting) {
    const std::string typed = text().toStdString();
    if (giveUpFocus)
        giveUpFocus();
    else
        clearFocus();
    // giveUpFocus may have left the focus here, and the edit has to end all the same.
    if (hasFocus()) clearFocus();
    if (submitting && submit) submit(typed);
}

void AddressField::keyPressEvent(QKeyEvent* event) {
    // Key_Enter is the keypad's key. A key handled here never reaches QLineEdit and stays
    // accepted, so the Escape that ends an edit is not passed on to the parent widgets. Outside an
    // edit these keys go to QLineEdit as usual.
    if (editing_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        finish(true);
        return;
    }
    if (editing_ && event->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void AddressField::paintEvent(QPaintEvent* event) {
    if (editing_) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const LinkRules::RestText rest = LinkRules::restText(full_);
    const QFont font = TextStyle::bodyEmphasis.font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const QRectF bounds = contentsRect();
    double x = bounds.left() + 2;
    // Centres the font's height in the field, then goes down by the ascent, as drawText() takes a
    // baseline. For a field 32 high and a font 18 high with an ascent of 14, that is 7 + 14 = 21
    // from the top.
    const double baseline = bounds.top() + (bounds.height() - metrics.height()) / 2 + metrics.ascent();
    if (!rest.scheme.empty()) {
        const QString scheme = QString::fromStdString(rest.scheme);
        painter.setPen((rest.secure ? Colours::secureScheme : Colours::textTertiary).color());
        painter.drawText(QPointF(x, baseline), scheme);
        x += metrics.horizontalAdvance(scheme) + LinkRules::kSchemeGap;
    }
    // The address gets the room left after the scheme and is cut at its end with an ellipsis. In a
    // very narrow field x can already be past the right edge, and max() keeps the width from going
    // negative.
    const QString shown =
        metrics.elidedText(QString::fromStdString(rest.shown), Qt::ElideRight, std::max(0.0, bounds.right() - x));
    painter.setPen(Colours::textPrimary.color());
    painter.drawText(QPointF(x, baseline), shown);
}

// The page is held through a QPointer, so shown() and submit() can tell when it has been destroyed
// before the bar. follow() comes last because it writes to the field and to the tooltip, which is
// made without text.
AddressBar::AddressBar(WebPage& page, std::string saved, bool live, std::function<void()> reload, QWidget* parent)
    : QWidget(parent), page_(&page), saved_(std::move(saved)), live_(live), litFade_(this) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Address"));
    field_ = new AddressField(this);
    field_->setEditable(live_);
    field_->submit = [this](const std::string& typed) { submit(typed); };
    // Editing alone can light the bar, and it alone decides the ring. The repaint covers an edit
    // begun under the pointer, when the fill is already lit and only the ring has to appear.
    field_->editingChanged = [this](bool) {
        followLit();
        update();
    };
    reload_ = new LinkBar::BarButton(IconDrawing::recheck(), false, QStringLiteral("Reload"), 24, true, this);
    reload_->setTip(QStringLiteral("Reload"), QStringLiteral("Ctrl+R"));
    connect(reload_, &QAbstractButton::clicked, this, [reload = std::move(reload)] {
        if (reload) reload();
    });
    if (!Kit::drawsStill()) tip_ = new TooltipAnchor(this, QString(), std::nullopt);
    connect(&page, &WebPage::changed, this, [this] { follow(); });
    follow();
}

std::string AddressBar::shown() const {
    if (live_ && page_ && !page_->address().empty()) return page_->address();
    return saved_;
}

// An edit keeps the bar lit after the pointer has left. A bar that is not live stays unlit even
// under the pointer.
bool AddressBar::lit() const { return live_ && (hover_ || field_->editing()); }

void AddressBar::followLit() { litFade_.setLit(lit()); }

// Text that gives no address is dropped without a message. When the call comes from the field, the
// edit is already over and the field shows its former address again.
void AddressBar::submit(const std::string& typed) {
    if (!page_) return;
    if (const auto address = WebPageRules::typedAddress(typed)) page_->load(*address);
}

void AddressBar::follow() {
    const std::string text = shown();
    field_->setAddress(text);
    // The tooltip carries the whole address, which the resting field shortens and may cut.
    if (tip_) tip_->update(QString::fromStdString(text), std::nullopt);
}

void AddressBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // For a widget of 308 by 40 the capsule is 300 by 32 at (4, 4). The field starts at 4 + 32 =
    // 36; Reload at 303 + 1 - 4 - 24 = 276, where the 1 makes up for QRect::right() being the last
    // column inside. The field is then 276 - 8 - 36 = 232 wide.
    const QRect capsule = rect().adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
    const int fieldLeft = capsule.left() + 8 + 16 + 8;
    const int reloadLeft = capsule.right() + 1 - 4 - 24;
    reload_->move(reloadLeft, capsule.top() + (capsule.height() - 24) / 2);
    field_->setGeometry(fieldLeft, capsule.top(), std::max(0, reloadLeft - 8 - fieldLeft), capsule.height());
}

QPainterPath AddressBar::capsule() const {
    return Shapes::continuousRect(QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom), 999);
}

void AddressBar::pointerAt(const QPointF& at) {
    // The ring's room round the capsule is not the bar: only the capsule lights.
    const bool over = capsule().contains(at);
    if (over == hover_) return;
    hover_ = over;
    followLit();
}

void AddressBar::enterEvent(QEnterEvent* event) {
    pointerAt(event->position());
    QWidget::enterEvent(event);
}

void AddressBar::mouseMoveEvent(QMouseEvent* event) {
    pointerAt(event->position());
    QWidget::mouseMoveEvent(event);
}

// Moving onto the field or Reload, both children, is not a leave to Qt, so the bar stays lit over
// them.
void AddressBar::leaveEvent(QEvent* event) {
    hover_ = false;
    followLit();
    QWidget::leaveEvent(event);
}

void AddressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
    const QPainterPath band = this->capsule();
    const double lit = litFade_.value();
    if (lit < 1) painter.fillPath(band, Colours::addressField.color());
    if (lit > 0) {
        painter.setOpacity(lit);
        painter.fillPath(band, Colours::addressFieldActive.color());
        // Back to full, or the globe and the ring would be drawn at the fade's opacity.
        painter.setOpacity(1);
    }
    Icon{IconDrawing::globe(), 16, true}.paint(painter, QRectF(capsule.left() + 8, capsule.top(), 16, capsule.height()),
                                               Colours::addressGlyph.color());
    if (field_->editing()) {
        // Drawn from the whole widget's rect, 4 points beyond the capsule on each side, and shown
        // or gone at once with the edit, with no fade.
        QPainterPath ring = Shapes::hairlineRing(QRectF(rect()), std::nullopt, 2);
        ring.setFillRule(Qt::OddEvenFill);
        painter.fillPath(ring, Colours::focusRing.color());
    }
}

// The link is kept by reference and must outlive the bar. Without a URL the address bar and both
// open buttons are not made and their pointers stay null, which place() checks for.
LinkHeader::LinkHeader(LinkViewModel& link, std::function<void()> home, QWidget* parent)
    : QWidget(parent), link_(link) {
    close_ = new LinkBar::BarButton(IconDrawing::close(), false, QStringLiteral("Close"), 32, false, this);
    close_->setTip(QStringLiteral("Close"), QStringLiteral("Esc"));
    connect(close_, &QAbstractButton::clicked, this, [] { Viewer::shared().closeFull(true); });
    back_ = new LinkBar::BarButton(IconDrawing::linkBack(), true, QStringLiteral("Back a page"), 32, false, this);
    back_->setTip(QStringLiteral("Back"), QStringLiteral("Ctrl+["));
    connect(back_, &QAbstractButton::clicked, this, [this] { link_.back(); });
    forward_ =
        new LinkBar::BarButton(IconDrawing::linkForward(), false, QStringLiteral("Forward a page"), 32, false, this);
    forward_->setTip(QStringLiteral("Forward"), QStringLiteral("Ctrl+]"));
    connect(forward_, &QAbstractButton::clicked, this, [this] { link_.forward(); });
    if (!link_.url().empty()) {
        WebPage* page = &link_.page();
        address_ = new AddressBar(
            link_.page(), link_.url(), !link_.video(), [page] { page->reload(); }, this);
        // When home is empty, AddressField::finish() clears the focus instead.
        address_->field()->giveUpFocus = std::move(home);
        openWide_ = new LinkBar::OpenButton(this);
        connect(openWide_, &QAbstractButton::clicked, this, [this] { link_.openInBrowser(); });
        openRound_ =
            new LinkBar::BarButton(IconDrawing::open(), false, QStringLiteral("Open in browser"), 32, false, this);
        openRound_->setTip(QStringLiteral("Open in browser"));
        connect(openRound_, &QAbstractButton::clicked, this, [this] { link_.openInBrowser(); });
    }
    connect(&link_.page(), &WebPage::changed, this, [this] { follow(); });
    follow();
    // This first placement works with a measured width of 0; resizeEvent() puts in the real one
    // and places everything again.
    place();
}

bool LinkHeader::narrow() const { return LinkRules::narrow(width_, LinkBar::OpenButton::width()); }

void LinkHeader::follow() {
    back_->setEnabled(link_.pageMode() && link_.page().canBack());
    forward_->setEnabled(link_.pageMode() && link_.page().canForward());
}

// With a height of 48 the 32 point controls sit 8 down. Close lands at 12, Back at 52, Forward at
// 88, and the address capsule starts at 136.
void LinkHeader::place() {
    const int top = (kHeight - 32) / 2;
    int x = 12;
    close_->move(x, top);
    x += 32 + 8;
    back_->move(x, top);
    x += 32 + 4;
    forward_->move(x, top);
    x += 32 + 16;
    if (!openWide_) return;
    const bool round = narrow();
    // Both open controls exist side by side and one is shown at a time, so crossing the narrow
    // limit builds nothing.
    openWide_->setVisible(!round);
    openRound_->setVisible(round);
    const int openWidth = round ? 32 : openWide_->width();
    const int openLeft = width() - 12 - openWidth;
    (round ? static_cast<QWidget*>(openRound_) : openWide_)->move(openLeft, top);
    // In a bar 400 wide with the round control, that control starts at 400 - 12 - 32 = 356 and the
    // capsule gets 356 - 16 - 136 = 204. The widget itself is 4 larger on each side for the ring,
    // so the capsule, not the widget, lines up with the buttons. With no room left the address bar
    // is hidden.
    const int room = std::min(300, openLeft - 16 - x);
    address_->setVisible(room > 0);
    if (room > 0)
        address_->setGeometry(x - AddressBar::kRingRoom, top - AddressBar::kRingRoom, room + 2 * AddressBar::kRingRoom,
                              32 + 2 * AddressBar::kRingRoom);
}

void LinkHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Stored before place(), because narrow() reads width_ and not the widget's own width.
    width_ = width();
    place();
}

void LinkHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(rect(), 999), Colours::linkHeaderFill.color());
}

} // namespace roza
