/*
 * Lays out, paints and runs the toolbar: the title, the count and six round controls. `refresh`
 * measures the words, computes the frames, places the hosts and hides focus stops before asking
 * for a repaint, and it runs when the tools, the full view, the size or the relevant model fields
 * change. The view paints the controls itself; child hosts only catch the pointer and report to
 * `hostPressed`, `hostReleased` and `hostHovered`, which lead to `click`. Painting relies on
 * `frames_`, so whatever alters a width has to go through `refresh`, not just `update`.
 */
#include "UI/Toolbar/ToolbarView.h"

#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/TextStyle.h"
#include "kit/FocusStop.h"
#include "kit/Kit.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/PaintedParts.h"
#include "kit/TooltipAnchor.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "UI/FullView/Viewer.h"
#include "UI/Toolbar/plain/ToolbarText.h"
#include "UI/Toolbar/ToolbarTools.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace roza {

// Both may be empty and are tested before each call. A click on Search uses the toggle, the
// keyboard stop uses show.
std::function<void()> ToolbarView::paletteToggle;
std::function<void()> ToolbarView::paletteShow;

namespace {

using Control = ToolbarView::Control;

// The title: 16 points on 24, semibold.
const TextStyle& titleStyle() {
    static const TextStyle style{16, 24, TextStyle::Weight::semibold, 0, TextStyle::Design::standard, false};
    return style;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }
QRectF qrect(const GridRect& r) { return QRectF(r.x, r.y, r.width, r.height); }
GridRect plain(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Indexed by a control's number, so the order must follow the `Control` enum.
const char* const placeNames[] = {"expand", "search", "sort", "filter", "filter-clear", "add"};

// A control's host: no drawing of its own; its pointer input goes to the toolbar. Every control is
// round (a capsule, or a circle for the expand button and the clear cross): the host's corners outside
// that shape are no part of it, so a press there goes on to what lies beneath (the Filter button under
// the cross's corners, else the band, which drags the window).
class ControlHost : public QWidget {
public:
    ControlHost(ToolbarView* view, Control control) : QWidget(view), view_(view), control_(control) {
        setObjectName(QStringLiteral("toolbar.") + placeNames[std::size_t(control)]);
        setAttribute(Qt::WA_NoSystemBackground);
        // Moves are needed with no button down, because the pointer can cross the round edge
        // without entering or leaving the host's rectangle.
        setMouseTracking(true);
        // The host itself takes no focus; keyboard use goes through the focus stop attached to it.
        setFocusPolicy(Qt::NoFocus);
    }

    bool onShape(QPointF point) const { return ToolbarShape{999, 0}.path(QRectF(rect())).contains(point); }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The mask sends events in the corners to the widget beneath, which may be a sibling. Its
        // polygon is rounded to whole pixels, so the handlers still test the exact shape with
        // `onShape`.
        setMask(QRegion(ToolbarShape{999, 0}.path(QRectF(rect())).toFillPolygon().toPolygon()));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // An ignored press passes to the parent, the toolbar, which ignores it in turn so that it
        // reaches the band.
        if (event->button() != Qt::LeftButton || !onShape(event->position())) return event->ignore();
        view_->hostPressed(control_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return event->ignore();
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so a release outside is reported too; it clears the pressed look without running the
        // control.
        view_->hostReleased(control_, onShape(event->position()));
    }
    // Qt sends the second press of a quick pair as a double click; without this the second of two
    // fast clicks would be lost.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent* event) override { view_->hostHovered(control_, onShape(event->position())); }
    void enterEvent(QEnterEvent* event) override { view_->hostHovered(control_, onShape(event->position())); }
    void leaveEvent(QEvent*) override { view_->hostHovered(control_, false); }

private:
    ToolbarView* view_;
    Control control_;
};

} // namespace

// A static inside the function exists from the first call on, whatever order other static objects
// are set up in.
std::function<void(ToolbarTool)>& ToolbarView::openHook() {
    static std::function<void(ToolbarTool)> hook;
    return hook;
}

ToolbarView::ToolbarView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("toolbarView"));
    setAttribute(Qt::WA_NoSystemBackground);
    ToolbarTools& tools = ToolbarTools::shared();
    // One shot is one more repaint about 16 ms later. `faded` starts it again while a look is
    // moving, so the repaints stop by themselves once all looks have settled.
    fadeFrame_.setSingleShot(true);
    fadeFrame_.setInterval(16);
    connect(&fadeFrame_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The hosts are children of this view, which deletes them.
    for (std::size_t i = 0; i < controlCount; ++i) hosts_[i] = new ControlHost(this, Control(i));
    host(Control::filterClear)->raise(); // over the Filter button
    host(Control::expand)->setAccessibleName(QStringLiteral("Expand sidebar"));
    host(Control::search)->setAccessibleName(QStringLiteral("Search"));
    host(Control::filter)->setAccessibleName(QStringLiteral("Filter"));
    host(Control::filterClear)->setAccessibleName(QStringLiteral("Clear all filters"));
    host(Control::add)->setAccessibleName(QStringLiteral("Add"));
    // The place's title and its item count, which the bar draws; its controls are widgets of their own.
    PaintedParts::expose(this, QAccessible::ToolBar, QString(), [this] {
        const auto frame = [](const GridRect& rect) { return QRectF(rect.x, rect.y, rect.width, rect.height); };
        std::vector<PaintedPart> parts;
        PaintedPart title;
        title.id = "title";
        title.name = qs(model_.route().title());
        title.role = QAccessible::Heading;
        title.frame = frame(frames_.title);
        parts.push_back(title);
        // A count that the layout gave no width is not painted, so it is not exposed either.
        if (frames_.count.width > 0) {
            PaintedPart count;
            count.id = "count";
            count.name = qs(ToolbarText::count(ToolbarTools::shared().count()));
            count.role = QAccessible::StaticText;
            count.frame = frame(frames_.count);
            parts.push_back(count);
        }
        return parts;
    });

    // Bound places: the bar, the Search box, the tool buttons.
    static ToolbarPlace searchBox;
    // The order is fixed by the indices in `reportFrames`: the bar is 0 and the controls follow
    // from 1. Expand and the clear cross are read with no bound place.
    readers_.push_back(std::make_unique<PlaceReader>("bar", &tools.places().bar));
    readers_.push_back(std::make_unique<PlaceReader>("expand", nullptr));
    readers_.push_back(std::make_unique<PlaceReader>("search", &searchBox.rect));
    readers_.push_back(std::make_unique<PlaceReader>("sort", &tools.places().frames[ToolbarTool::sort]));
    readers_.push_back(std::make_unique<PlaceReader>("filter", &tools.places().frames[ToolbarTool::filter]));
    readers_.push_back(std::make_unique<PlaceReader>("filter-clear", nullptr));
    readers_.push_back(std::make_unique<PlaceReader>("add", &tools.places().frames[ToolbarTool::add]));

    QPointer<ToolbarView> self(this);
    // Captures by reference because it is used only inside this constructor. The actions handed to
    // it are stored for later, so they must hold copies or guarded pointers, never references to
    // locals.
    const auto stopFor = [&](Control control, FocusRingShape shape, std::function<void()> action) {
        FocusStop::Settings settings;
        settings.id = std::string("toolbar.") + placeNames[std::size_t(control)];
        settings.area = KeyFocus::Area::toolbar;
        settings.kind = KeyFocus::Kind::press(std::move(action));
        settings.shape = shape;
        stops_[std::size_t(control)] = FocusStop::attach(host(control), std::move(settings));
    };
    stopFor(Control::expand, FocusRingShape::circle(), [] { Command::perform(Command::toggleSidebar); });
    stopFor(Control::search, FocusRingShape::circle(), [] {
        if (paletteShow) paletteShow();
    });
    const auto openTool = [self](ToolbarTool tool) {
        return [self, tool] {
            if (!self) return;
            ToolbarTools::shared().openMenu(tool, self->model_);
            // A card opened from the keyboard starts with its first row lit, so the keys have a
            // row to move from; `click` leaves this out.
            MenuController::shared().lightFirstRow();
        };
    };
    stopFor(Control::sort, FocusRingShape::capsule(), openTool(ToolbarTool::sort));
    stopFor(Control::filter, FocusRingShape::capsule(), openTool(ToolbarTool::filter));
    // Only clears the search. Unlike a click on the cross it closes no card; this stop is hidden
    // while the Filter card is open.
    stopFor(Control::filterClear, FocusRingShape::circle(), [self] {
        if (self) self->model_.clearSearch(true);
    });
    stopFor(Control::add, FocusRingShape::capsule(), openTool(ToolbarTool::add));
    if (!Kit::drawsStill()) {
        // Each its control's own.
        new TooltipAnchor(host(Control::expand), QStringLiteral("Expand"), std::nullopt);
        new TooltipAnchor(host(Control::search),
                          QStringLiteral("Search · ") + MenuGeometry::shortcutText(QStringLiteral("Command+K")),
                          std::nullopt);
    }

    connect(&tools, &ToolbarTools::changed, this, [this] { refresh(); });
    connect(&Viewer::shared(), &Viewer::fullChanged, this, [this] { refresh(); });
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        // The first group changes the title, the words, the applied filter or which controls are
        // laid out, so it needs a new layout. Fields not named here do not touch the toolbar.
        switch (field) {
        case F::route:
        case F::view:
        case F::sidebarCollapsed:
        case F::reading:
            refresh();
            break;
        case F::fullScreen:
        case F::hiddenTop:
        case F::menuBarDrop:
            // The shell moves the toolbar's column without resizing it; the frames are read again
            // once it stands in its new place.
            QTimer::singleShot(0, this, [this] {
                if (isVisible()) reportFrames();
            });
            break;
        default:
            break;
        }
    });
}

ToolbarView::~ToolbarView() = default;

// While the Sort card is joined to its button the words from its opening stay, so picking another
// order does not resize the button under the card. They catch up when the card closes and `held`
// is cleared.
QString ToolbarView::sortWords() const {
    const ToolbarTools& tools = ToolbarTools::shared();
    if (tools.open() == ToolbarTool::sort && tools.held()) return qs(tools.held()->sortLabel);
    return qs(ToolbarText::sortButtonLabel(model_.view().sort));
}

// Held in the same way: setting the first filter in a joined Filter card neither adds the cross
// nor widens the button until the card closes.
bool ToolbarView::filterApplied() const {
    const ToolbarTools& tools = ToolbarTools::shared();
    if (tools.open() == ToolbarTool::filter && tools.held()) return tools.held()->applied;
    return model_.isNarrowed();
}

void ToolbarView::refresh() {
    // The layout comes first because the repaint draws from its frames; `update` only queues the
    // paint, so it runs after both steps.
    layoutControls();
    updateStops();
    update();
}

void ToolbarView::layoutControls() {
    const bool compact = ToolbarLayout::isCompact(width());
    const bool applied = filterApplied();
    const ToolbarTools& tools = ToolbarTools::shared();
    ToolbarLayout::Input in;
    in.width = width();
    in.height = height();
    in.sidebarCollapsed = model_.sidebarCollapsed();
    in.showCount = !Viewer::shared().fullID().has_value(); // the full view hides the count
    in.titleWidth = titleStyle().width(qs(model_.route().title()));
    in.countWidth = TextStyle::body.width(qs(ToolbarText::count(tools.count())));
    // The same sum as `ToolLabel::buttonWidth`. It has to use the insets that `paintToolButton`
    // draws with, or the words would not fit their button.
    const auto toolWidth = [&](double words, double trailing) {
        const auto insets = ToolbarLayout::toolButtonInsets(compact, trailing);
        return insets.leading + ToolbarLayout::toolLabelWidth(compact, words) + insets.trailing;
    };
    // Search shows its glyph alone at any toolbar width, so it is measured as compact with the
    // 18-point glyph and a trailing inset of 12, the same as the style from `toolStyle`.
    in.searchWidth = [] {
        const auto insets = ToolbarLayout::toolButtonInsets(true, 12);
        return insets.leading + 18 + insets.trailing;
    }();
    in.sortWidth = std::ceil(toolWidth(toolWordsStyle(false).width(sortWords()), 12));
    // An applied filter is semibold and has its own trailing inset beside the cross, so both
    // weight and inset follow `applied`, as they do when painting.
    in.filterWidth = std::ceil(
        toolWidth(toolWordsStyle(applied).width(QStringLiteral("Filter")), ToolbarLayout::filterTrailing(applied)));
    const auto addInsets = ToolbarLayout::accentButtonInsets(compact, 8);
    // Measured in semibold, the weight in which the word is painted.
    in.addWidth = std::ceil(addInsets.leading +
                            ToolbarLayout::addLabelWidth(compact, toolWordsStyle(true).width(QStringLiteral("Add"))) +
                            addInsets.trailing);
    in.filterApplied = applied;
    frames_ = ToolbarLayout::compute(in);

    for (std::size_t i = 0; i < controlCount; ++i) {
        const Control control = Control(i);
        QRectF frame = rect(control);
        // Only a control that is drawn has a host: the cross's hit area grows even an absent cross.
        const bool shown = !frame.isEmpty();
        // The 12-point cross gets a 20-point host. Done after `shown` is decided, since an empty
        // frame would grow to 8 points and count as present.
        if (control == Control::filterClear) frame = ClearCrossStyle::hitArea(frame);
        hosts_[i]->setVisible(shown);
        // Widgets sit on whole pixels, so the host is the smallest whole rectangle around the
        // frame: from 10.4 to 38.4 becomes 10 to 39.
        if (shown) hosts_[i]->setGeometry(frame.toAlignedRect());
    }
    // Names the order in force now, even while the painted words are held.
    host(Control::sort)->setAccessibleName(qs(ToolbarText::sortButtonLabel(model_.view().sort)));
    // A hidden toolbar reports nothing; `showEvent` makes up for it.
    if (isVisible()) reportFrames();
}

// The painted frame in this view's coordinates, empty for a control the layout leaves out. The
// cross's host is larger than this by the hit area's margin.
QRectF ToolbarView::rect(Control control) const {
    switch (control) {
    case Control::expand:
        return qrect(frames_.expand);
    case Control::search:
        return qrect(frames_.search);
    case Control::sort:
        return qrect(frames_.sort);
    case Control::filter:
        return qrect(frames_.filter);
    case Control::filterClear:
        return qrect(frames_.filterClear);
    case Control::add:
        return qrect(frames_.add);
    }
    return {};
}

void ToolbarView::reportFrames() {
    // Frames are in the window content's coordinates.
    QWidget* content = MainWindowSlot::content();
    // `mapTo` needs an ancestor. When the main window's content does not hold this toolbar, its
    // own window stands in.
    if (!content || !content->isAncestorOf(this)) content = window();
    const QPointF origin = mapTo(content, QPoint(0, 0));
    const auto report = [&](std::size_t reader, const QRectF& frame) {
        // An absent control is skipped rather than reported as empty, so this pass leaves its
        // bound place as it was.
        if (!frame.isEmpty()) readers_[reader]->read(plain(frame.translated(origin)));
    };
    // The indices match the order in which the constructor filled `readers_`.
    report(0, QRectF(0, 0, width(), height()));
    report(1, rect(Control::expand));
    report(2, rect(Control::search));
    report(3, rect(Control::sort));
    report(4, rect(Control::filter));
    report(5, rect(Control::filterClear));
    report(6, rect(Control::add));
}

// Sort, Filter and Add lose their stop while lit, which includes settling, so it comes back only
// when the settling ends and `changed` leads here again. The cross loses its stop only while the
// Filter card is open.
void ToolbarView::updateStops() {
    const ToolbarTools& tools = ToolbarTools::shared();
    const auto set = [&](Control control, bool hidden) {
        if (FocusStop* stop = stops_[std::size_t(control)]) stop->setHidden(hidden);
    };
    set(Control::sort, tools.isLit(ToolbarTool::sort));
    set(Control::filter, tools.isLit(ToolbarTool::filter));
    set(Control::filterClear, tools.open() == ToolbarTool::filter);
    set(Control::add, tools.isLit(ToolbarTool::add));
}

void ToolbarView::resizeEvent(QResizeEvent*) { refresh(); }

void ToolbarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<ToolbarView> self(this);
    // The hook is shared, so the toolbar shown last answers it. It can outlive this view, hence
    // the guarded pointer.
    openHook() = [self](ToolbarTool tool) {
        if (self) ToolbarTools::shared().openMenu(tool, self->model_);
    };
    // Works out the frames that were not reported while hidden, so a card opened from now on finds
    // its button.
    refresh();
    reportFrames();
}

// Presses beside the controls go on to the band behind, which drags the window.
void ToolbarView::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void ToolbarView::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }

void ToolbarView::hostPressed(Control control) {
    pressed_ = control;
    update();
}

void ToolbarView::hostReleased(Control control, bool inside) {
    // A click needs the press and the release on the same control; sliding off before letting go
    // cancels it.
    const bool ran = pressed_ == control && inside;
    // Cleared before `click`, so whatever the click sets off finds the button already released.
    pressed_.reset();
    update();
    if (ran) click(control);
}

void ToolbarView::hostHovered(Control control, bool isOver) {
    // Move events arrive for each small step of the pointer; comparing with the earlier value
    // keeps them from repainting when nothing changed.
    const std::optional<Control> before = hovered_;
    if (isOver)
        hovered_ = control;
    else if (hovered_ == control)
        hovered_.reset();
    if (hovered_ != before) update();
}

void ToolbarView::click(Control control) {
    ToolbarTools& tools = ToolbarTools::shared();
    switch (control) {
    case Control::expand:
        Command::perform(Command::toggleSidebar);
        break;
    case Control::search:
        if (paletteToggle) paletteToggle();
        break;
    case Control::sort:
        // A second click on an open tool needs no case here: `openMenu` recognises the click that
        // just closed its card.
        tools.openMenu(ToolbarTool::sort, model_);
        break;
    case Control::filter:
        tools.openMenu(ToolbarTool::filter, model_);
        break;
    case Control::filterClear:
        model_.clearSearch(true);
        // The cross can be clicked while the Filter card is open over the filters it clears, so
        // the cards close with it.
        MenuController::shared().closeAll(true);
        break;
    case Control::add:
        tools.openMenu(ToolbarTool::add, model_);
        break;
    }
}

ToolButtonStyle ToolbarView::toolStyle(Control control) const {
    const ToolbarTools& tools = ToolbarTools::shared();
    const bool compact = frames_.compact;
    ToolButtonStyle style;
    switch (control) {
    case Control::search:
        // Keeps the default trailing inset of 12, which `layoutControls` assumed for its width.
        style.compact = true;
        break;
    case Control::sort:
        style.open = tools.open() == ToolbarTool::sort;
        // The flag belongs to whichever card is open; the style heeds it only together with
        // `open`, so Sort does not become a tab while Filter's card is joined.
        style.attached = tools.attached();
        style.compact = compact;
        break;
    case Control::filter: {
        const bool applied = filterApplied();
        style.open = tools.open() == ToolbarTool::filter;
        style.attached = tools.attached();
        style.applied = applied;
        style.compact = compact;
        // Must be the inset used in `layoutControls`, which made room for the cross.
        style.trailing = ToolbarLayout::filterTrailing(applied);
        break;
    }
    default:
        break;
    }
    return style;
}

const ButtonLook& ToolbarView::faded(Control control, const ButtonLook& target) {
    // One time serves both the look and the test below, so a fade cannot end between them and miss
    // its last repaint.
    const double now = FrameClock::now();
    // Each control has its own fade, so the returned look stays valid while the other controls are
    // painted.
    LookFade& fade = fades_[std::size_t(control)];
    // The toolbar's looks change at once under Reduce Motion.
    const ButtonLook& shown = fade.follow(target, now, Fade::goesAtOnce(true));
    // Starting a running timer restarts it, so several moving controls still share one next
    // repaint.
    if (fade.isMoving(now)) fadeFrame_.start();
    return shown;
}

void ToolbarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ToolbarTools& tools = ToolbarTools::shared();

    // The title and the count, on one baseline.
    const QFont titleFont = titleStyle().font();
    const QFontMetricsF titleMetrics(titleFont);
    // Centres the title's ascent and descent: at a height of 52 with ascent 15 and descent 5 the
    // baseline is at 31. The smaller count is drawn on this line too rather than centred by
    // itself.
    const double baseline = height() / 2 + (titleMetrics.ascent() - titleMetrics.descent()) / 2;
    painter.setFont(titleFont);
    painter.setPen(Colours::gray12.color());
    const QString title =
        titleMetrics.elidedText(qs(model_.route().title()), Qt::ElideRight, frames_.title.width + 0.5);
    painter.drawText(QPointF(frames_.title.x, baseline), title);
    if (!frames_.count.isZero()) {
        painter.setFont(TextStyle::body.font());
        painter.setPen(Colours::gray9.color());
        painter.drawText(QPointF(frames_.count.x, baseline), qs(ToolbarText::count(tools.count())));
    }

    // Changes the painter and does not restore it, so the caller has to save before and restore
    // after.
    const auto scaled = [&](const QRectF& frame, double scale) {
        painter.translate(frame.center());
        painter.scale(scale, scale);
        painter.translate(-frame.center());
    };
    const auto glyph = [&](const IconDrawing& drawing, const QRectF& box, const QColor& ink, bool mirrored = false) {
        painter.save();
        if (mirrored) {
            painter.translate(box.center());
            // A scale of -1 across, about the box's centre, flips the drawing left to right in
            // place.
            painter.scale(-1, 1);
            painter.translate(-box.center());
        }
        Icon{drawing, 18, true}.paint(painter, box, ink);
        painter.restore();
    };

    // Expand, while the sidebar is folded away.
    if (!frames_.expand.isZero()) {
        const QRectF frame = rect(Control::expand);
        const ToolbarIconButtonStyle style{false, std::nullopt, false, ToolbarLayout::expandSide};
        // Copies the look but not its colours, which may lie in the fade; they hold until this
        // control is followed again.
        const ButtonLook look = faded(Control::expand, style.look(pressed(Control::expand), over(Control::expand)));
        painter.save();
        scaled(frame, look.scale);
        // An unfilled icon button at rest has no circle, only its glyph.
        if (look.fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(look.fill->color());
            painter.drawEllipse(frame);
        }
        glyph(IconDrawing::sidebarRight(), frame, look.ink->color(), true);
        painter.restore();
    }

    // Search, Sort and Filter: tool buttons.
    const auto toolButton = [&](Control control, const ToolLabel& label) {
        const ToolButtonStyle style = toolStyle(control);
        // The label's glyph ink is added before the fade sees the look, so the glyph eases between
        // its colours along with the words.
        label.paint(painter, rect(control), style, faded(control, label.look(style, pressed(control), over(control))));
    };
    toolButton(Control::search, {IconDrawing::search(), {}});
    toolButton(Control::sort, {IconDrawing::sortButton(), sortWords(), false, tools.open() == ToolbarTool::sort});
    const bool applied = filterApplied();
    const bool filterOpen = tools.open() == ToolbarTool::filter;
    // The glyph is white only on the blue face of a closed, applied filter. Opening its card turns
    // the face to the popover colour, so `filterOn` drops while `on` keeps the primary ink; with
    // neither open nor applied it is secondary.
    toolButton(Control::filter, {IconDrawing::navFilter(), QStringLiteral("Filter"), false, filterOpen || applied,
                                 applied && !filterOpen});

    // The Filter button's clear cross.
    if (!frames_.filterClear.isZero()) {
        const QRectF frame = rect(Control::filterClear);
        // Painted after the Filter button, so it lies on top; once that button has become a tab
        // the cross takes the colours meant for the popover face.
        const ClearCrossStyle style{std::nullopt, filterOpen && tools.attached()};
        paintClearCross(
            painter, frame,
            faded(Control::filterClear, style.look(pressed(Control::filterClear), over(Control::filterClear))));
    }

    // Add: the accent capsule.
    {
        const QRectF frame = rect(Control::add);
        const AccentButtonStyle style{frames_.compact, 8};
        const ButtonLook look = faded(Control::add, style.look(pressed(Control::add), over(Control::add)));
        painter.setPen(Qt::NoPen);
        // The accent look has a fill in each state and a scale of 1, so there is no test and no
        // scaling here, unlike the other controls.
        painter.fillPath(ToolbarShape{999, 0}.path(frame), look.fill->color());
        const auto insets = style.insets();
        const QRectF glyphBox(frame.left() + insets.leading, frame.center().y() - 9, 18, 18);
        glyph(IconDrawing::plus(), glyphBox, look.ink->color());
        // The word starts 2 points after the glyph where tool buttons leave 6, and it is drawn in
        // the semibold that `layoutControls` measured.
        if (!frames_.compact) {
            const QFont font = toolWordsStyle(true).font();
            const QFontMetricsF metrics(font);
            painter.setFont(font);
            painter.setPen(look.ink->color());
            painter.drawText(
                QPointF(glyphBox.right() + 2, frame.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                QStringLiteral("Add"));
        }
    }
}

} // namespace roza
