/*
 * Builds the settings window's left rail: a drag strip, the profile, the list of tab rows and a
 * foot with the version and the update button. The settings model holds the state. A click on a
 * row or in the gap beside it calls setTab, the model emits changed, and follow() copies the tab
 * and the update status back into the widgets. The hover highlight belongs to the glide, the rows'
 * parent, which watches their mouse events through an event filter and paints beneath them.
 * Pointer moves set its animated top, height and opacity, and a timer repaints until all three
 * have settled.
 */
#include "UI/Settings/SettingsRail.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/TooltipAnchor.h"
#include "kit/WindowDragArea.h"
#include "UI/Settings/plain/SettingsTexts.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace roza {

namespace {

// Shared by the highlight's slide and its fade, so with the same duration the two stay in step.
constexpr TimingCurve kGlideCurve = TimingCurve::settle();

// Holds references, so the glyph and the colour it is built from must outlive it.
struct TileLook {
    const IconDrawing& glyph;
    const ColourToken& fill;
};

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a tab is added. The return after it covers a value outside the enum.
TileLook tileLook(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return {IconDrawing::settings(), Colours::gray9};
    case SettingsTab::capture:
        return {IconDrawing::camera(), Colours::red9};
    case SettingsTab::ai:
        return {IconDrawing::sparkle(), Colours::purple9};
    case SettingsTab::library:
        return {IconDrawing::library(), Colours::green9};
    case SettingsTab::account:
        return {IconDrawing::user(), Colours::blue9};
    }
    return {IconDrawing::settings(), Colours::gray9};
}

// "R" in a grey circle and "Roza".
class RailProfile : public QWidget {
public:
    explicit RailProfile(QWidget* parent) : QWidget(parent) {
        setFixedHeight(36);
        // One element for a screen reader, named by its parts together: the circle's letter, then the name.
        AccessibleRole::set(this, QAccessible::StaticText);
        setAccessibleName(letter() + ", Roza");
    }
    static QString letter() { return QString("Roza").left(1).toUpper(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF avatar(6, 0, 36, 36);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::gray9.color());
        painter.drawEllipse(avatar);
        const QString letter = RailProfile::letter();
        const TextStyle& style = TextStyle::headline;
        const double w = style.width(letter);
        style.draw(
            painter,
            QRectF(avatar.center().x() - w / 2, avatar.center().y() - style.lineHeight / 2, w + 1, style.lineHeight),
            letter, Colours::onFill.color());
        // The name starts 8 to the right of the circle, at 6 + 36 + 8 = 50.
        style.draw(painter, QRectF(avatar.right() + 8, (height() - style.lineHeight) / 2, width(), style.lineHeight),
                   "Roza", Colours::gray12.color());
    }
};

// The cloud glyph of the update button, in the secondary ink, the primary one under the pointer.
class CloudButton : public SettingsButton {
public:
    explicit CloudButton(QWidget* parent) : SettingsButton(QString(), Kind::ghost, true, parent) {}
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base button paints first, so its own drawing lies under the glyph. The 12-wide glyph
        // sits at 8 on both axes, centred in the 28 square: 8 + 12 + 8.
        SettingsButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = (hovered() ? Colours::primaryInk : Colours::secondaryInk).color();
        Icon{IconDrawing::cloud(), 12, true}.paint(painter, QRectF(8, 8, 12, 12), ink);
    }
};

// The installed version, shrinking to 0.85 of its size before it is cut.
class VersionText : public QWidget {
public:
    VersionText(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        // With no minimum width the layout may squeeze the text below its natural width, and
        // paintEvent then decides how to fit it.
        setMinimumWidth(0);
        setFixedHeight(20);
        AccessibleRole::set(this, QAccessible::StaticText);
        setAccessibleName(text_);
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        TextStyle style = TextStyle::callout;
        const double natural = style.width(text_);
        // The style is a copy, so shrinking it leaves the shared callout alone. Text 200 wide in a
        // width of 180 is scaled by 0.9 and fits; in 150 the ratio 0.75 is held at 0.85, leaving
        // about 170, which the next line cuts with an ellipsis. The division is reached only when
        // the text is wider than the widget, so never with a zero width of text.
        if (natural > width()) style.size *= std::max(0.85, width() / natural);
        const QString shown = QFontMetricsF(style.font()).elidedText(text_, Qt::ElideRight, width());
        style.draw(painter, QRectF(0, (height() - style.lineHeight) / 2, width(), style.lineHeight), shown,
                   Colours::gray10.color());
    }

private:
    QString text_;
};

} // namespace

// The corner radius and the glyph size are fixed and do not scale with the rect, so a rect much
// smaller than 24 would crowd the 16-wide glyph.
void paintRailTile(QPainter& painter, const QRectF& rect, SettingsTab tab) {
    const TileLook look = tileLook(tab);
    painter.fillPath(Shapes::continuousRect(rect, 6), look.fill.color());
    Icon{look.glyph, 16, true}.paint(painter, rect, Colours::onFill.color());
}

// --- a tab row -------------------------------------------------------------------------------------

RailTabRow::RailTabRow(SettingsTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
    // A screen reader finds a button named by its tab, selected while its tab is the one shown.
    AccessibleRole::selectable(this, [this] { return chosen_; });
    const QString title = QString::fromUtf8(SettingsTabs::title(tab).data(), int(SettingsTabs::title(tab).size()));
    setText(title);
    setAccessibleName(title);
    setFixedHeight(36);
    setMouseTracking(true);
}

void RailTabRow::setChosen(bool chosen) {
    // follow() calls this on every change the model publishes, so the early return keeps a screen
    // reader from being told of a selection that did not change.
    if (chosen == chosen_) return;
    chosen_ = chosen;
    AccessibleRole::selectionChanged(this);
    update();
}

void RailTabRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed wins over chosen. Hover has no fill here, because the glide paints it underneath the
    // row.
    const ColourToken* fill = isDown() ? &Colours::fillPressed : chosen_ ? &Colours::fillSelected : nullptr;
    if (fill) painter.fillPath(Shapes::continuousRect(QRectF(rect()), 8), fill->color());
    paintRailTile(painter, QRectF(6, (height() - 24) / 2.0, 24, 24), tab_);
    const TextStyle style = TextStyle::body.withWeight(TextStyle::Weight::semibold);
    // The title starts at 38, which is the tile's 6 + 24 plus a gap of 8, and stops 12 short of
    // the right edge.
    style.draw(painter, QRectF(38, (height() - style.lineHeight) / 2, width() - 38 - 12, style.lineHeight), text(),
               Colours::gray12.color());
}

// --- the glide -------------------------------------------------------------------------------------

SettingsGlide::SettingsGlide(std::function<void(const std::string&)> onGapTap, QWidget* parent)
    : QWidget(parent), onGapTap_(std::move(onGapTap)) {
    setMouseTracking(true);
    tick_.setInterval(16);
    // The repaint is asked for before the stop test, so the tick that finds everything settled
    // still draws the final position.
    connect(&tick_, &QTimer::timeout, this, [this] {
        update();
        const double now = FrameClock::now();
        if (!top_.isMoving(now) && !height_.isMoving(now) && !shown_.isMoving(now)) tick_.stop();
    });
}

// The row must be a direct child of the glide: its y, its geometry and mapToParent are all read as
// the glide's own coordinates. Mouse tracking is needed for moves to arrive with no button held.
void SettingsGlide::addRow(const std::string& id, QWidget* row) {
    rows_.emplace_back(id, row);
    row->installEventFilter(this);
    row->setMouseTracking(true);
}

void SettingsGlide::setUndrawn(std::set<std::string> undrawn) {
    // An unchanged set must not restart the timer, since follow() passes one on every model
    // change.
    if (undrawn == undrawn_) return;
    undrawn_ = std::move(undrawn);
    animate();
}

// Read from the widgets on each call, so the frames follow the layout without a cache to refresh.
std::vector<GlideRows::RowFrame> SettingsGlide::frames() const {
    std::vector<GlideRows::RowFrame> frames;
    for (const auto& [id, row] : rows_) frames.push_back({id, double(row->y()), double(row->height())});
    return frames;
}

// An unknown id gives a null rect, which paintEvent takes as nothing to draw.
QRectF SettingsGlide::frameOf(const std::string& id) const {
    for (const auto& [rowId, row] : rows_)
        if (rowId == id) return QRectF(row->geometry());
    return {};
}

// Moves the highlight to the row found for this height. On entry it is placed there at once and
// only fades in; while it is already showing it slides. With rows 36 high and 4 apart, going from
// the first to the second tweens the top from 0 to 40. With no row found the frame is null and
// animate() aims the opacity at 0.
void SettingsGlide::pointerAt(double y) {
    const auto key = GlideRows::rowAt(frames(), y);
    const double now = FrameClock::now();
    // Either condition stops the slide, but animate() looks at drawsStill alone, so under reduced
    // motion the highlight still fades.
    const bool still = Kit::drawsStill() || IllustrationView::reduceMotion();
    if (!visible_) {
        lit_ = key;
        visible_ = true;
        const QRectF frame = key ? frameOf(*key) : QRectF();
        top_.set(frame.top());
        height_.set(frame.height());
    } else if (key != lit_) {
        lit_ = key;
        const QRectF frame = key ? frameOf(*key) : QRectF();
        if (still) {
            top_.set(frame.top());
            height_.set(frame.height());
        } else {
            top_.tweenTo(frame.top(), glideSeconds, kGlideCurve, now);
            height_.tweenTo(frame.height(), glideSeconds, kGlideCurve, now);
        }
    } else {
        // Same row as before: returning here keeps each small pointer move from restarting the
        // tween.
        return;
    }
    animate();
}

void SettingsGlide::pointerLeft() {
    if (!visible_) return;
    // lit_ is kept, so the highlight has a row to stay on while it fades out.
    visible_ = false;
    animate();
}

// Call after changing visible_, lit_ or undrawn_: it works out the opacity from all three. A lit
// row in the undrawn set counts as hidden.
void SettingsGlide::animate() {
    const double target = visible_ && lit_ && !undrawn_.count(*lit_) ? 1 : 0;
    if (Kit::drawsStill())
        shown_.set(target);
    else if (shown_.target() != target)
        shown_.tweenTo(target, glideSeconds, kGlideCurve, FrameClock::now());
    // Started even if nothing moves; the first tick then finds all three values at rest and stops
    // it.
    tick_.start();
    update();
}

void SettingsGlide::gapTap() {
    if (lit_ && onGapTap_) onGapTap_(*lit_);
}

// Left and width come straight from the lit row, top and height from the tweens, so between two
// rows the highlight has a place of its own.
QRectF SettingsGlide::highlightFrame() const {
    const double now = FrameClock::now();
    const QRectF row = lit_ ? frameOf(*lit_) : QRectF();
    return QRectF(row.left(), top_.value(now), row.width(), height_.value(now));
}

double SettingsGlide::highlightOpacity() const { return shown_.value(FrameClock::now()); }

void SettingsGlide::paintEvent(QPaintEvent*) {
    if (!lit_ || frameOf(*lit_).isNull()) return;
    const double opacity = highlightOpacity();
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Colours::railHover.color();
    // Even fully shown, the highlight has half the hover colour's own alpha; the fade scales it
    // down from there.
    fill.setAlphaF(float(fill.alphaF() * 0.5 * opacity));
    painter.fillPath(Shapes::continuousRect(highlightFrame(), 8), fill);
}

void SettingsGlide::mouseMoveEvent(QMouseEvent* event) { pointerAt(event->position().y()); }

// Qt does not send a parent a leave event when the pointer moves onto its child, so this means the
// pointer left the list, rows included.
void SettingsGlide::leaveEvent(QEvent*) { pointerLeft(); }

void SettingsGlide::mouseReleaseEvent(QMouseEvent* event) {
    // A click on a row is taken by the row's own button, so what arrives here is a click between
    // rows.
    if (event->button() == Qt::LeftButton) gapTap();
}

bool SettingsGlide::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        // The cast holds because addRow installs this filter on widgets alone. An enter event is
        // answered from the cursor's present position, which lights the row before the first move.
        // Events pass on, so the rows still handle their own presses.
        auto* row = static_cast<QWidget*>(watched);
        const QPointF local = event->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(event)->position()
                                                                 : QPointF(row->mapFromGlobal(QCursor::pos()));
        pointerAt(row->mapToParent(local).y());
    }
    return QWidget::eventFilter(watched, event);
}

// --- the rail --------------------------------------------------------------------------------------

SettingsRail::SettingsRail(SettingsModel& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    setFixedWidth(200);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 0, 8, 8);
    stack->setSpacing(0);

    strip_ = new WindowDragArea(this);
    strip_->setFixedHeight(52);
    stack->addWidget(strip_);
    stack->addWidget(new RailProfile(this));
    stack->addSpacing(24);

    // The click handlers hold the model weakly and do nothing once it is gone. settings_ is a
    // plain reference, so follow() and versionText() need a living model.
    QPointer<SettingsModel> held(&settings);
    glide_ = new SettingsGlide(
        [held](const std::string& id) {
            if (!held) return;
            if (const auto tab = SettingsTabs::fromRaw(id)) held->setTab(*tab);
        },
        this);
    // The list scrolls, without indicators, when the window is too short to hold it.
    tabs_ = new QScrollArea(this);
    tabs_->setFrameShape(QFrame::NoFrame);
    tabs_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabs_->setWidgetResizable(true);
    // Not a stop of its own: the keyboard goes to its rows, which a screen reader names, not to the
    // nameless view around them.
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setAutoFillBackground(false);
    tabs_->viewport()->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(glide_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    for (SettingsTab tab : SettingsTabs::all) {
        auto* row = new RailTabRow(tab, glide_);
        connect(row, &QAbstractButton::clicked, this, [held, tab] {
            if (held) held->setTab(tab);
        });
        list->addWidget(row);
        // The raw value is the row's id in the glide. The gap tap turns it back into a tab with
        // fromRaw, and follow() hides the highlight by it, so all three must use the same string.
        glide_->addRow(std::string(SettingsTabs::rawValue(tab)), row);
        rows_.push_back(row);
    }
    // The glide is as tall as its rows: the room below Account is not the list's, so the pointer
    // leaves the list there (the highlight fades) and a click there picks nothing.
    auto* column = new QWidget;
    auto* columnStack = new QVBoxLayout(column);
    columnStack->setContentsMargins(0, 0, 0, 0);
    columnStack->setSpacing(0);
    // Adding the glide to this layout makes the column its parent in place of the rail.
    columnStack->addWidget(glide_);
    columnStack->addStretch(1);
    // Fixed holds the glide at the height its layout asks for: five rows make 5 × 36 + 4 × 4 =
    // 196. The stretch below it takes the rest.
    glide_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The scroll area takes ownership of the column, which was made without a parent.
    tabs_->setWidget(column);
    // The scroll view turns its widget's fill on, in the style's light window colour whatever the
    // appearance: the rail's colour shows through instead.
    column->setAutoFillBackground(false);
    glide_->setAutoFillBackground(false);
    stack->addWidget(tabs_, 1);

    // The version foot.
    auto* foot = new QWidget(this);
    auto* line = new QHBoxLayout(foot);
    line->setContentsMargins(6, 4, 12, 4);
    line->setSpacing(8);
    // The stretch gives the text what the button leaves: 200 less the rail's margins of 16, the
    // foot's 18, the spacing of 8 and a button 28 wide is 130.
    line->addWidget(new VersionText(versionText(), foot), 1);
    update_ = new CloudButton(foot);
    if (!Kit::drawsStill()) new TooltipAnchor(update_, QString("Updates"), std::nullopt);
    // Its name is the update status, renamed in follow() whenever the model says something changed
    // (the updater publishing, a check starting or ending), not only when it is clicked.
    connect(update_, &QAbstractButton::clicked, this, [held] {
        if (held) held->account().updateAction();
    });
    line->addWidget(update_);
    stack->addWidget(foot);

    connect(&settings, &SettingsModel::changed, this, &SettingsRail::follow);
    // The signal reports changes only, so the starting state is copied once by hand. This has to
    // come last, as follow() uses the rows, the glide and the update button.
    follow();
}

RailTabRow* SettingsRail::row(SettingsTab tab) const {
    for (auto* row : rows_)
        if (row->tab() == tab) return row;
    // Callers get null for a tab that has no row.
    return nullptr;
}

QString SettingsRail::versionText() const {
    return QString::fromStdString(SettingsTexts::versionLabel(SettingsModel::shortVersion(), settings_.channel().id));
}

void SettingsRail::follow() {
    for (auto* row : rows_) row->setChosen(row->tab() == settings_.tab());
    // The chosen row paints its own fill, so the hover highlight is hidden there and does not show
    // through it. When the row under the pointer is picked, its highlight fades out.
    glide_->setUndrawn({std::string(SettingsTabs::rawValue(settings_.tab()))});
    update_->setAccessibleName(QString::fromStdString(settings_.account().updateStatus()));
}

} // namespace roza
