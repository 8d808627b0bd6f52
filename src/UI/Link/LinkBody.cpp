/*
 * Fills a link's full view in one of three ways, chosen once when LinkBody is built: nothing, the
 * web page itself, or a video player with a scrolling column of words under it. After that the
 * page's changed signal drives it: the body, the player box and the loading line each read the
 * page's phase again and swap in the view, a message or a new line length. The page's view is only
 * lent, so PageHolder adopts it as a child and has to let it go before being destroyed. LinkBody
 * hands sizes down through place().
 */
#include "UI/Link/LinkBody.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/Fade.h"
#include "kit/FieldInk.h"
#include "kit/Kit.h"
#include "UI/Link/LinkViewModel.h"
#include "UI/Link/plain/LinkRules.h"
#include "UI/Link/VideoTalkView.h"
#include "UI/WebPage/WebPage.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace roza {

namespace {

QEasingCurve barCurve() { return easingCurve(TimingCurve::settle()); }

// Shared by sizeHint() and paintEvent(), so the words are measured in the same face they are drawn
// in.
TextStyle stuckButtonStyle() { return TextStyle::caption.withWeight(TextStyle::Weight::medium); }

QLabel* styledLabel(const QString& text, const TextStyle& style, const ColourToken& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps angle brackets in a link's title or description as characters; QLabel would
    // otherwise guess whether they are markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(style.font());
    FieldInk::followWords(*label, colour); // its colour follows a change of light and dark
    return label;
}

} // namespace

PageHolder::PageHolder(double corner, QWidget* parent) : QWidget(parent), corner_(corner) {}

// Runs before QWidget's own destructor, which deletes the children: a view still parented here
// would be destroyed with the holder.
PageHolder::~PageHolder() { clear(); }

QWidget* PageHolder::shown() const { return shown_.data(); }

void PageHolder::show(QWidget* view) {
    // The same view is left alone only while it is still a child here. If another widget has
    // adopted it since, the call goes on and takes it back.
    if (view == shown_.data() && (!view || view->parentWidget() == this)) return;
    clear();
    shown_ = view;
    if (!view) return;
    // setParent() hides a widget, hence the show() after it, even for a view that was visible
    // before.
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

void PageHolder::clear() {
    // A view that has moved to another parent is just forgotten; hiding or unparenting it would
    // take it away from its new place.
    if (QWidget* view = shown_.data(); view && view->parentWidget() == this) {
        view->hide();
        view->setParent(nullptr); // the page's, not the holder's: it is never deleted here
    }
    shown_ = nullptr;
}

void PageHolder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (shown_ && shown_->parentWidget() == this) shown_->setGeometry(rect());
    // The mask clips the child view too, which a rounded fill painted behind it could not do. It
    // is made of whole pixels and has to be rebuilt for each new size; a corner of 0 needs none.
    if (corner_ > 0) setMask(QRegion(Shapes::continuousRect(rect(), corner_).toFillPolygon().toPolygon()));
}

LoadingBar::LoadingBar(WebPage& page, QWidget* parent) : QWidget(parent), page_(&page) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    AccessibleRole::hide(this); // a decoration: the page says for itself when it has loaded
    setFixedHeight(2);
    motion_.setDuration(140);
    motion_.setEasingCurve(barCurve());
    motion_.setStartValue(0.0);
    motion_.setEndValue(1.0);
    connect(&page, &WebPage::changed, this, [this] { follow(); });
    follow();
    shownFraction_ = fraction_;
    shownOpacity_ = opacity_;
}

// Turns the page's phase and progress into a target length and opacity, then moves what is shown
// towards it. fraction_ and opacity_ are the target, shownFraction_ and shownOpacity_ what is
// painted.
void LoadingBar::follow() {
    if (!page_) return;
    const LinkRules::LoadingLine line =
        LinkRules::loadingLine(page_->phase() == WebPage::Phase::loading, page_->progress());
    // The page's signal also fires for other changes; with an unchanged target, going on would
    // restart the motion for nothing.
    if (line.fraction == fraction_ && line.opacity == opacity_) return;
    fraction_ = line.fraction;
    opacity_ = line.opacity;
    if (Kit::drawsStill()) {
        shownFraction_ = fraction_;
        shownOpacity_ = opacity_;
        update();
        return;
    }
    // Starts from what is on screen, not from the old target, so a change in mid-motion does not
    // jump. From 0.3 towards 0.7, a value of 0.5 from the motion shows 0.3 + 0.4 × 0.5 = 0.5.
    const double fromFraction = shownFraction_, fromOpacity = shownOpacity_;
    motion_.stop();
    // The former handler holds its own starting values; left connected, it would write its own
    // lengths alongside the new one.
    disconnect(&motion_, nullptr, this, nullptr);
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this, fromFraction, fromOpacity](const QVariant& value) {
        const double t = value.toDouble();
        shownFraction_ = fromFraction + (fraction_ - fromFraction) * t;
        shownOpacity_ = fromOpacity + (opacity_ - fromOpacity) * t;
        update();
    });
    motion_.start();
}

// The line grows from the left edge: at a fraction of 0.25 in a widget 400 wide it covers 100
// points.
void LoadingBar::paintEvent(QPaintEvent*) {
    if (shownOpacity_ <= 0) return;
    QPainter painter(this);
    painter.setOpacity(shownOpacity_);
    painter.fillRect(QRectF(0, 0, width() * shownFraction_, height()), Colours::textPrimary.color());
}

StuckButton::StuckButton(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Comes after setText(), since sizeHint() measures the button's text.
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

// The 24 is the 12 points paintEvent() leaves on each side. Rounding up keeps the words whole:
// 70.3 points of text give ceil(94.3) = 95, which leaves 71 for them.
QSize StuckButton::sizeHint() const {
    const double words = QFontMetricsF(stuckButtonStyle().font()).horizontalAdvance(text());
    return {int(std::ceil(words + 24)), 36};
}

bool StuckButton::hitButton(const QPoint& pos) const {
    return Shapes::continuousRect(QRectF(rect()), 999).contains(QPointF(pos));
}

void StuckButton::enterEvent(QEnterEvent* event) {
    // The pointer can enter through a corner outside the capsule, so entering the widget is not
    // enough to light it.
    hover_ = hitButton(event->position().toPoint());
    update();
    QAbstractButton::enterEvent(event);
}

void StuckButton::mouseMoveEvent(QMouseEvent* event) {
    // Lit only over the capsule, as only the capsule takes the click.
    if (const bool over = hitButton(event->position().toPoint()); over != hover_) {
        hover_ = over;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void StuckButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StuckButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed wins over hover, as the pointer is normally over the button in both cases.
    const ColourToken& fill = isDown() ? Colours::fillPressed : (hover_ ? Colours::fillHover : Colours::fillRest);
    painter.fillPath(Shapes::continuousRect(rect(), 999), fill.color());
    const TextStyle style = stuckButtonStyle();
    style.draw(painter, QRectF(12, (height() - style.lineHeight) / 2, width() - 24, style.lineHeight), text(),
               Colours::gray12.color());
}

// Equal stretches above and below keep the line and its row of buttons in the middle at any
// height, and those in the row do the same across.
Stuck::Stuck(const QString& line, bool dark, std::vector<Button> buttons, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    line_ = styledLabel(line, TextStyle::body, dark ? Colours::stuckLineDark : Colours::textTertiary, this);
    line_->setAlignment(Qt::AlignHCenter);
    column->addWidget(line_);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    // Taken by non-const reference so that each action can be moved into its button; the vector is
    // this constructor's own copy.
    for (Button& button : buttons) row->addWidget(new StuckButton(button.title, std::move(button.action), this));
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
}

QString Stuck::line() const { return line_->text(); }

std::vector<StuckButton*> Stuck::buttons() const {
    const QList<StuckButton*> found = findChildren<StuckButton*>();
    return {found.begin(), found.end()};
}

// The holder has to exist before follow() runs, which gives it the page's view. The link is kept
// by reference and must outlive the box.
PlayerBox::PlayerBox(LinkViewModel& link, QWidget* parent) : QWidget(parent), link_(link) {
    holder_ = new PageHolder(12, this);
    connect(&link.page(), &WebPage::changed, this, [this] { follow(); });
    follow();
}

void PlayerBox::follow() {
    // Only a player that is slow to load gives way to the message; a refused one keeps its box.
    const bool stuck = link_.page().phase() == WebPage::Phase::stuck;
    // A null view makes the holder let go of the page's view without deleting it, so it can be
    // shown again when the phase moves on from stuck.
    QWidget* view = stuck ? nullptr : link_.page().view();
    // The player's page stands on the dark backing until it draws its own picture.
    if (view) {
        QColor backing = Colours::hud.color();
        // Forces the colour opaque, whatever alpha the token carries.
        backing.setAlphaF(1);
        link_.page().setBackground(backing);
    }
    holder_->show(view);
    // The signal can come many times in one phase, so the message is made only on the way into
    // stuck and removed only on the way out. It is newer than the holder, so it stacks above it.
    if (stuck && !stuck_) {
        // Copied into the button's action, which then needs neither the box nor the link.
        const std::string video = link_.video().value_or("");
        stuck_ = new Stuck(QStringLiteral("The video is slow to load"), true,
                           {{QStringLiteral("Watch on YouTube"), [video] { openWatchPage(video); }}}, this);
        stuck_->setGeometry(rect());
        stuck_->show();
    } else if (!stuck && stuck_) {
        discardWidget(nullptr, stuck_);
        stuck_ = nullptr;
    }
    // paintEvent() depends on the phase, so the backing may have to appear or go even when no
    // child has changed.
    update();
}

void PlayerBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    holder_->setGeometry(rect());
    if (stuck_) stuck_->setGeometry(rect());
}

// Until the page is ready, this backing fills the box, behind the slow-loading message too. Its
// corner of 12 matches the holder's mask, so the outline stays the same when the view covers it.
void PlayerBox::paintEvent(QPaintEvent*) {
    if (link_.page().phase() == WebPage::Phase::ready) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(rect(), 12), Colours::hud.color());
}

// The link's mode is read only here, so a body does not turn from one kind into another later.
LinkBody::LinkBody(LinkViewModel& link, QWidget* parent) : QWidget(parent), link_(link) {
    switch (link.mode()) {
    case LinkRules::Mode::empty:
        // Leaves before the signal is connected: with no children made, there is nothing to follow
        // or place.
        return;
    case LinkRules::Mode::page:
        holder_ = new PageHolder(0, this);
        loading_ = new LoadingBar(link.page(), this);
        break;
    case LinkRules::Mode::video: {
        player_ = new PlayerBox(link, this);
        column_ = new QScrollArea(this);
        column_->setFrameShape(QFrame::NoFrame);
        column_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The content takes the viewport's width, so the labels wrap to it and the column scrolls
        // only up and down.
        column_->setWidgetResizable(true);
        auto* content = new QWidget;
        // All three layers would otherwise cover what lies behind the column. setWidget() turns
        // the content's background fill on again, so for that layer it is the transparent Window
        // colour that keeps it clear.
        for (QWidget* clear : {static_cast<QWidget*>(column_), column_->viewport(), content}) {
            QPalette colours = clear->palette();
            colours.setColor(QPalette::Window, Qt::transparent);
            clear->setPalette(colours);
            clear->setAutoFillBackground(false);
        }
        auto* stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 24);
        stack->setSpacing(24);
        auto* words = new QVBoxLayout;
        words->setSpacing(8);
        title_ = styledLabel(QString::fromStdString(link.title()), TextStyle::headline, Colours::gray12, content);
        title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        words->addWidget(title_);
        // An absent and an empty description are treated alike: no label is made, so no blank line
        // or spacing is left under the title.
        if (const auto& about = link.item().rare().previewDescription; about && !about->empty()) {
            description_ =
                styledLabel(QString::fromStdString(std::string(*about)), TextStyle::body, Colours::gray10, content);
            description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
            words->addWidget(description_);
        }
        stack->addLayout(words);
        if (link.talk()) {
            // The talk view's callback can be called after the model has gone; the QPointer is
            // then null and the seek is skipped.
            QPointer<LinkViewModel> model(&link);
            talkView_ = new VideoTalkView(link.talk(), [model](double seconds) {
                if (model) model->seek(seconds);
            });
            stack->addWidget(talkView_);
        }
        // Takes up spare height, so short content stays at the top and is not spread down the
        // column.
        stack->addStretch(1);
        // Done once the layout is in place, as QScrollArea asks, and it gives the content, made
        // without a parent, its owner.
        column_->setWidget(content);
        break;
    }
    }
    connect(&link.page(), &WebPage::changed, this, [this] { follow(); });
    follow();
}

// Keeps page mode in step with the page's phase. In video mode there is no holder here and it
// returns at once, as PlayerBox follows the phase itself.
void LinkBody::follow() {
    if (!holder_) return;
    const WebPage::Phase phase = link_.page().phase();
    const bool hidden = phase == WebPage::Phase::stuck || phase == WebPage::Phase::refused;
    holder_->show(hidden ? nullptr : link_.page().view());
    // Stands for the message wanted, with -1 for none. Going from loading to ready keeps it at -1
    // and rebuilds nothing; going from stuck to refused changes it, so one message replaces the
    // other.
    const int wanted = hidden ? static_cast<int>(phase) : -1;
    if (wanted != stuckPhase_) {
        // Its own Try again may have brought this: it goes once that click has returned.
        discardWidget(nullptr, stuck_);
        stuck_ = nullptr;
        stuckPhase_ = wanted;
        // The buttons' actions hold the model through a QPointer and do nothing once it is gone.
        QPointer<LinkViewModel> model(&link_);
        auto openOutside = [model] {
            if (model) model->openInBrowser();
        };
        if (phase == WebPage::Phase::stuck)
            stuck_ = new Stuck(QStringLiteral("This page won't open here"), false,
                               {{QStringLiteral("Try again"),
                                 [model] {
                                     if (model) model->reload();
                                 }},
                                {QStringLiteral("Open in your browser"), openOutside}},
                               this);
        else if (phase == WebPage::Phase::refused)
            stuck_ = new Stuck(QStringLiteral("Can't reach that link"), false,
                               {{QStringLiteral("Open in your browser"), openOutside}}, this);
        if (stuck_) stuck_->show();
        // A new message has no size yet, and no resize need follow, so it is given its place now.
        place();
    }
    // A message made just now stacks above its older siblings; this puts the loading line back on
    // top.
    if (loading_) loading_->raise();
}

// Also runs outside a resize, so it checks for each child that some mode or phase leaves out.
// player_ and column_ are made together, so one check serves both.
void LinkBody::place() {
    const QRect bounds = rect();
    if (holder_) holder_->setGeometry(bounds);
    if (stuck_) stuck_->setGeometry(bounds);
    if (loading_) loading_->setGeometry(0, 0, bounds.width(), 2);
    if (player_) {
        // If the box comes out as 800 by 449.6 in a body 900 by 700, it is rounded to 800 by 450
        // and placed at (50, 4). The column then starts at 4 + 450 + 16 = 470, shares the player's
        // left edge and width, and gets the 230 left below.
        const LinkRules::Box box = LinkRules::videoBox(bounds.width(), bounds.height());
        const int w = int(std::lround(box.width));
        const int h = int(std::lround(box.height));
        const int left = (bounds.width() - w) / 2;
        player_->setGeometry(left, 4, w, h);
        const int top = 4 + h + 16;
        // In a body too short for the player and the gap, the column's height stops at 0 and does
        // not go negative.
        column_->setGeometry(left, top, w, std::max(0, bounds.height() - top));
    }
}

void LinkBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

} // namespace roza
