/*
 * Shows a floating bar of actions while more than one item is selected, and runs those actions
 * through the grid controller. Changes in the model lead to follow(), which takes the new count,
 * rebuilds or lays out the buttons, and sets two animated values going: reveal_ for the bar as a
 * whole and pill_ for the change from one number to the next. A 16 ms timer then drives
 * applyReveal() and repaints until both values are still. The layout uses the final width of the
 * count, while painting uses the animated one. When the selection shrinks, the last count and
 * buttons stay as they are, so the bar fades out with its contents.
 */
#include "UI/Grid/SelectionBar.h"

#include "desktop/KeyWindow.h"
#include "kit/design/Colours.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/Kit.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/PaintedParts.h"
#include "kit/TooltipAnchor.h"
#include "kit/Tooltips.h"
#include "model/AppModel.h"
#include "UI/Grid/ExportFlow.h"
#include "UI/Grid/GridController.h"
#include "UI/Tags/TagPicker.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

constexpr double stackSpacing = 4;
constexpr double topBottom = 4;
constexpr double leading = 8;
constexpr double trailing = 4;
constexpr double glyphSize = 12;
constexpr double iconGap = 4;
// An icon starts this far inside the left padding, so it widens its button by 12 - 4 + 4 = 12
// points.
constexpr double iconPull = 4;
constexpr double pillMin = 20;
constexpr double pillSide = 6;
constexpr double countGap = 6;
constexpr double countTrailing = 4;
constexpr double dividerSide = 4;
constexpr double dividerHeight = 16;

const TextStyle& countStyle() {
    static const TextStyle style = [] {
        TextStyle s = TextStyle::key;
        s.weight = TextStyle::Weight::semibold;
        return s;
    }();
    return style;
}

// The count pill's width at rest for a number: the digits and 6 points each side, at least 20.
double pillWidthFor(const QString& count) {
    // Digits 9.3 wide give 10 + 12 = 22; digits 7 wide give 19, raised to 20.
    return std::max(pillMin, std::ceil(countStyle().widthWithEqualDigits(count)) + 2 * pillSide);
}

double lineBox(const TextStyle& style) { return std::max(style.lineHeight, style.naturalLineHeight()); }

// Where this is true, values are set at once and not tweened.
bool reduceMotion() { return IllustrationView::reduceMotion() || Kit::drawsStill(); }

} // namespace

// --- the button ----------------------------------------------------------------------------------------

const ColourToken& HudButtonStyle::fill(bool destructive, bool hovered, bool pressed) {
    // Pressed wins over hovered, as a button held down is normally under the pointer too.
    if (destructive) return pressed ? Colours::red11 : hovered ? Colours::red10 : Colours::red9;
    return pressed ? Colours::hudFillPressed : hovered ? Colours::hudFillHover : Colours::hudFill;
}

BarButton::BarButton(Spec spec, Action action, QWidget* parent)
    : QAbstractButton(parent), spec_(std::move(spec)), action_(std::move(action)) {
    setText(spec_.title);
    setAccessibleName(spec_.accessibilityLabel.value_or(spec_.title));
    setEnabled(spec_.enabled);
    // A click on the bar leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!Kit::drawsStill()) anchor_ = new TooltipAnchor(this, spec_.tooltip, spec_.shortcut);
    connect(this, &QAbstractButton::clicked, this, [this] { fire(); });
    place_.watch(this);
}

QSize BarButton::sizeHint() const {
    double width = 2 * HudButtonStyle::sidePadding + std::ceil(TextStyle::key.width(spec_.title));
    if (spec_.icon) width += glyphSize - iconPull + iconGap;
    return {int(std::ceil(width)), int(HudButtonStyle::height)};
}

void BarButton::reportFrame() {
    // Kept in window coordinates, because fire() hands this frame to the action and the board menu
    // is placed by it. A frame that is out of date would put the menu in the wrong place.
    const QRectF inWindow(QPointF(mapTo(window(), QPoint(0, 0))), QSizeF(size()));
    if (inWindow != frame_) frame_ = inWindow;
}

void BarButton::fire() {
    if (action_) action_(frame_);
}

bool BarButton::hitButton(const QPoint& pos) const {
    // The hit area is the painted capsule, so a click in the corners of the rectangle outside it
    // does not press the button.
    return Shapes::continuousRect(QRectF(rect()), 999).contains(QPointF(pos));
}

void BarButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_ = true;
    update();
}

void BarButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_ = false;
    update();
}

void BarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : HudButtonStyle::disabledOpacity);
    const QRectF capsule(rect());
    const bool pressed = isDown();
    // A disabled button keeps its resting fill under the pointer; the painter's opacity dims fill,
    // icon and title together.
    painter.fillPath(Shapes::continuousRect(capsule, 999),
                     HudButtonStyle::fill(spec_.destructive, hover_ && isEnabled(), pressed).color());
    const QColor ink = Colours::hudForeground.color();
    double x = HudButtonStyle::sidePadding;
    if (spec_.icon) {
        const QRectF glyph(x - iconPull, capsule.center().y() - glyphSize / 2, glyphSize, glyphSize);
        Icon{*spec_.icon, glyphSize, true}.paint(painter, glyph, ink);
        x += glyphSize - iconPull + iconGap;
    }
    const double box = lineBox(TextStyle::key);
    TextStyle::key.draw(painter, QRectF(x, capsule.center().y() - box / 2, capsule.right() - x + 1, box), spec_.title,
                        ink);
}

// --- the bar: what it shows ----------------------------------------------------------------------------

std::vector<SelectionBar::Button> SelectionBar::buttonsFor(bool trashRoute, bool hasBoards) {
    if (trashRoute) return {Button::clear, Button::restore, Button::deleteForever};
    // The order here is the order on screen, and Clear has to stay first: layoutBar() puts the
    // divider after whichever button comes first.
    std::vector<Button> shown{Button::clear};
    if (hasBoards) shown.push_back(Button::board);
    shown.insert(shown.end(), {Button::tag, Button::exportItems, Button::moveToTrash});
    return shown;
}

BarButton::Spec SelectionBar::specFor(Button button, bool hasTargets) {
    using Spec = BarButton::Spec;
    switch (button) {
    case Button::clear:
        return Spec{"Clear",
                    std::nullopt,
                    false,
                    true,
                    QStringLiteral("Clear"),
                    MenuGeometry::shortcutText(QStringLiteral("Escape")),
                    QStringLiteral("Clear selection")};
    case Button::restore:
        return Spec{"Restore", IconDrawing::restore(), false, true, {}, {}, {}};
    case Button::deleteForever:
        return Spec{"Delete forever", IconDrawing::trash(), true, true, {}, {}, {}};
    case Button::board:
        return Spec{"Board", IconDrawing::folder(), false, true, QStringLiteral("Move to board"), {}, {}};
    case Button::tag:
        return Spec{"Tag", IconDrawing::tagNew(), false, true, QStringLiteral("Add tag"), {}, {}};
    case Button::exportItems:
        // The one spec that depends on hasTargets, and the reason rebuild() compares that flag as
        // well as the set of buttons.
        return Spec{"Export", IconDrawing::export_(), false, hasTargets, QStringLiteral("Export"), {}, {}};
    case Button::moveToTrash:
        return Spec{"Delete",
                    IconDrawing::trash(),
                    true,
                    true,
                    QStringLiteral("Move to Trash"),
                    MenuGeometry::deleteShortcut(),
                    QStringLiteral("Move to Trash")};
    }
    return {};
}

// Plain digits without group separators: 1234 gives "1234".
QString SelectionBar::countText(std::size_t count) { return QString::number(static_cast<qlonglong>(count)); }

QRectF SelectionBar::revealRect(const QRectF& rect, double share) {
    // The shape grows from the centre and ends larger than the bar, so that its round ends clear
    // the bar's own. For a bar of 400 × 36, share 0 gives 80 × 36, share 0.5 gives 280 × 76 and
    // share 1 gives 480 × 116.
    const double w = 80 + share * rect.width();
    const double h = rect.height() + 80 * share;
    return QRectF(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h);
}

// --- the bar ---------------------------------------------------------------------------------------------

SelectionBar::SelectionBar(GridController* grid, AppModel* model, QWidget* parent)
    : QWidget(parent), grid_(grid), model_(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    // One container to a reader: the count it paints (pill and word, read as one text), then its buttons.
    PaintedParts::expose(this, QAccessible::Grouping, QStringLiteral("Selection actions"), [this] {
        std::vector<PaintedPart> parts;
        // Empty just until the first selection of several items; after that the last number stays,
        // even while the bar is hidden.
        if (count_.isEmpty()) return parts;
        PaintedPart count;
        count.id = "count";
        count.name = count_ + QStringLiteral(" selected");
        count.role = QAccessible::StaticText;
        count.frame = countFrame();
        parts.push_back(count);
        return parts;
    });
    // An explicit hide keeps the bar from appearing along with its parent; from here on
    // showAsWanted() decides.
    hide();
    if (model) {
        connect(model, &AppModel::changed, this, [this](AppModel::Field field) {
            using Field = AppModel::Field;
            switch (field) {
            case Field::selection:
            case Field::focusedItem:
            case Field::reading:
                follow();
                break;
            case Field::route:
            case Field::library: {
                // The controller takes the new route on its next refresh, queued before this.
                QPointer<SelectionBar> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (self) self->follow();
                });
                break;
            }
            default:
                break;
            }
        });
    }
    follow();
}

SelectionBar::~SelectionBar() = default;

double SelectionBar::revealShare() const { return reveal_.value(FrameClock::now()); }

std::vector<BarButton*> SelectionBar::buttons() const {
    std::vector<BarButton*> out;
    for (const auto& [which, view] : buttons_) out.push_back(view);
    return out;
}

// Null when the present set lacks that button. The pointer is good until rebuild() next replaces
// the buttons, so it should not be kept.
BarButton* SelectionBar::button(Button which) const {
    for (const auto& [kind, view] : buttons_)
        if (kind == which) return view;
    return nullptr;
}

void SelectionBar::follow() {
    const std::size_t count = model_ ? model_->selection().size() : 0;
    // One selected item does not bring up the bar; two do.
    const bool wanted = count > 1;
    if (wanted) {
        const QString text = countText(count);
        if (text != count_) {
            // Each number is a text of its own: the new one grows in from 82 % as the old one shrinks
            // to it, both fading.
            if (!count_.isEmpty() && !reduceMotion()) {
                leaving_ = count_;
                pill_.set(0);
                // The curve rises above 1 before it settles, so users of pill_ must cope with
                // values past the end: the pill's width and the number's scale overshoot with it,
                // while the opacity is clamped.
                pill_.tweenTo(1, 0.08, TimingCurve{0.34, 1.36, 0.64, 1}, FrameClock::now());
            } else {
                leaving_.clear();
                pill_.set(1);
            }
            count_ = text;
        }
        // Done before the reveal below, so that the mask is cut for the bar's new size.
        rebuild();
    }
    if (wanted != wanted_) {
        wanted_ = wanted;
        if (reduceMotion()) {
            reveal_.set(wanted ? 1 : 0);
        } else {
            // Tweened just when the wish changes, so a new count in an open bar does not start the
            // reveal again. A bar called back while it fades out turns round.
            reveal_.tweenTo(wanted ? 1 : 0, 0.14, TimingCurve::settle(), FrameClock::now());
        }
    }
    applyReveal();
    const double now = FrameClock::now();
    // One timer serves both values; a running one is left alone.
    if (!timer_ && (reveal_.isMoving(now) || pill_.isMoving(now))) timer_ = startTimer(16);
    update();
}

void SelectionBar::rebuild() {
    const bool trash = grid_ && grid_->route.kind() == Route::Case::trash;
    const bool boards = model_ && !model_->folders().empty();
    const bool targets = grid_ && !grid_->targetIds().empty();
    const std::vector<Button> shown = buttonsFor(trash, boards);
    // Same buttons, same Export state: the widgets stay, and with them their hover and pressed
    // states. The layout still runs, since a count going from 9 to 10 can widen the pill and shift
    // the buttons.
    if (shown == shownSet_ && targets == hadTargets_) {
        layoutBar();
        return;
    }
    shownSet_ = shown;
    hadTargets_ = targets;
    for (auto& [which, view] : buttons_) discardWidget(nullptr, view);
    buttons_.clear();
    for (Button which : shown) {
        QPointer<SelectionBar> self(this);
        // The specs are read once, at construction, so a change of Export's enabled state needs
        // new buttons too.
        auto* view = new BarButton(
            specFor(which, targets),
            [self, which](const QRectF& frame) {
                if (self) self->run(which, frame);
            },
            this);
        // A child made after its parent is on screen stays hidden until it is shown explicitly.
        view->show();
        buttons_.emplace_back(which, view);
    }
    layoutBar();
}

std::optional<QString> SelectionBar::leavingCount() const {
    // leaving_ is not emptied when the tween ends, so the movement of pill_ decides whether the
    // old number still counts.
    if (leaving_.isEmpty() || !pill_.isMoving(FrameClock::now())) return std::nullopt;
    return leaving_;
}

double SelectionBar::countPillWidth() const {
    const double to = pillWidthFor(count_);
    const std::optional<QString> leaving = leavingCount();
    if (!leaving) return to;
    // The pill takes its new width on the count's curve, overshoot and all.
    const double from = pillWidthFor(*leaving);
    // From 20 to 30 points, a value of 0.5 gives 25 and an overshoot to 1.1 gives 31. The floor at
    // 0 guards against a negative width.
    return std::max(0.0, from + (to - from) * pill_.value(FrameClock::now()));
}

QRectF SelectionBar::countFrame() const {
    const double pillHeight = std::max(pillMin, lineBox(countStyle()));
    // Covers the pill, the gap and the word at their final widths, so a screen reader's frame does
    // not move with the animation.
    return QRectF(leading, height() / 2.0 - pillHeight / 2, countWidth_ - countTrailing, pillHeight);
}

void SelectionBar::placeAt(QPoint topLeft) { move(topLeft); }

void SelectionBar::setCovered(bool covered) {
    if (covered == covered_) return;
    covered_ = covered;
    showAsWanted();
}

void SelectionBar::showAsWanted() {
    // A bar no longer wanted stays visible until its fade has run out. Covering hides it at once
    // but leaves reveal_ alone, so uncovering shows it wherever the value has got to by then.
    const bool shows = (wanted_ || revealShare() > 0.001) && !covered_;
    // Compares with the bar's own hidden flag, not with isVisible(), which is also false when just
    // a parent is hidden.
    if (shows == !isHidden()) return;
    setVisible(shows);
    if (shows) raise(); // over the view's own children
}

void SelectionBar::layoutBar() {
    const double pill = pillWidthFor(count_);
    // The final width of the pill, not the animated one: the buttons go straight to their new
    // places and do not ride along with the overshoot.
    countWidth_ = pill + countGap + std::ceil(TextStyle::key.width(QStringLiteral("selected"))) + countTrailing;
    double x = leading + countWidth_;
    bool first = true;
    for (auto& [which, view] : buttons_) {
        x += stackSpacing;
        const QSize size = view->sizeHint();
        view->setGeometry(int(std::round(x)), int(topBottom), size.width(), size.height());
        x += size.width();
        if (first) {
            // The divider follows Clear.
            x += stackSpacing;
            // The line has 8 points free on both sides. With Clear ending at 154, x becomes 158,
            // the line stands at 162 and is 1 wide, x goes on to 167, and the next button's
            // spacing puts it at 171.
            dividerX_ = x + dividerSide;
            x += 2 * dividerSide + 1;
            first = false;
        }
    }
    // The row at its ideal size, never compressed: a host narrower than it has the bar reach past its sides.
    const QSize wantedSize(int(std::ceil(x + trailing)), int(HudButtonStyle::height + 2 * topBottom));
    // The signal goes out after the resize, so a listener that reads size() gets the new one; an
    // unchanged size sends none.
    if (wantedSize != size()) {
        resize(wantedSize);
        emit sizeChanged();
    }
}

QSize SelectionBar::sizeHint() const { return size(); }

void SelectionBar::run(Button which, const QRectF& frame) {
    GridController* grid = grid_.data();
    // The actions act on the grid's targets as they are at the click, not as they were when the
    // buttons were built. Once the grid is gone, a click does nothing.
    if (!grid) return;
    switch (which) {
    case Button::clear:
        clear();
        break;
    case Button::board:
        openBoardMenu(frame);
        break;
    case Button::tag:
        openTagPicker();
        break;
    case Button::moveToTrash:
        grid->moveToTrash(grid->targetIds());
        break;
    case Button::restore:
        grid->restore(grid->targetIds());
        break;
    case Button::deleteForever:
        grid->confirmDeleteForever(grid->targetIds());
        break;
    case Button::exportItems:
        ExportFlow::exportItems(grid->targetIds());
        break;
    }
}

void SelectionBar::clear() {
    GridController* grid = grid_.data();
    // With a board open, its picks are what Clear empties; the model's selection and focused item
    // stay as they are.
    if (grid && grid->board) {
        grid->board->setPicks({});
        return;
    }
    AppModel* model = grid ? grid->model.data() : model_.data();
    if (!model) return;
    // Each is set just when there is something to clear, which spares the model a needless call.
    if (!model->selection().empty()) model->setSelection({});
    if (model->focusedItem()) model->setFocusedItem(std::nullopt);
}

void SelectionBar::openTagPicker() {
    GridController* grid = grid_.data();
    if (!grid || !grid->model) return;
    TagPicker::shared().ask(grid->targetIds(), grid->model.data());
}

std::vector<MenuEntry> SelectionBar::boardRows(GridController& grid, const std::vector<std::string>& targets) {
    // An empty result makes openBoardMenu() open nothing.
    if (!grid.model || targets.empty()) return {};
    return grid.moveChoices(targets);
}

void SelectionBar::openBoardMenu(const QRectF& windowFrame) {
    GridController* grid = grid_.data();
    if (!grid) return;
    std::vector<MenuEntry> entries = boardRows(*grid, grid->targetIds());
    // The menu's host and bounds come from the main window where there is one, then the key
    // window, then the bar's own. The button's frame is converted from the bar's own window in any
    // case, since that is where it was measured.
    QWidget* window = MainWindowSlot::window();
    if (!window) window = KeyWindow::current();
    if (!window) window = this->window();
    // On the screen where the button stands now: the window may have moved since it was measured.
    const QRectF globalFrame = MenuController::toMenu(this->window(), windowFrame);
    MenuController& menus = MenuController::shared();
    // The click that has just closed this very menu does not open it again.
    const auto& dismissed = menus.dismissed();
    // The press closes the open menu before the click reaches the button. Without this test the
    // menu would open again at once and the button could not close it. The frame is widened by a
    // point each way to allow for a press on its very edge.
    if (dismissed && FrameClock::now() - dismissed->time < MenuController::toggleGuard &&
        globalFrame.adjusted(-1, -1, 1, 1).contains(dismissed->point))
        return;
    // Other menus close even when there are no rows to show.
    menus.closeAll(false);
    if (entries.empty()) return;
    Tooltips::shared().hide();
    // Over the button when there is room, as the bar stands at the bottom of what it floats over.
    const QRectF bounds = MenuController::anchorFrame(window);
    // The placement captures its rectangles by value, so it holds no reference to this function's
    // locals if it is called after the return.
    menus.openPlaced(std::move(entries), window, bounds, 216, 300, [globalFrame, bounds](QSizeF size) {
        return MenuGeometry::placeUnder(globalFrame, size, bounds, true, MenuGeometry::Alignment::leading);
    });
}

void SelectionBar::applyReveal() {
    const double share = revealShare();
    showAsWanted();
    // At either end the effect and the mask go: an effect makes Qt draw the bar and its buttons
    // through an extra picture, and a mask cuts off mouse input as well as pixels. In between,
    // both are set afresh from the same share.
    if ((!wanted_ && share <= 0.001) || share >= 0.999) {
        setGraphicsEffect(nullptr);
        clearMask();
        return;
    }
    const QRectF shape = revealRect(QRectF(rect()), share);
    const QPainterPath path = Shapes::continuousRect(shape, height() / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    // The effect already in place is reused from tick to tick; the widget owns it, and setting
    // null above deletes it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(revealOpacity(share));
}

void SelectionBar::timerEvent(QTimerEvent*) {
    // The values are read from the clock and not counted in ticks, so a late tick skips ahead and
    // the animation keeps its length.
    applyReveal();
    update();
    const double now = FrameClock::now();
    if (!reveal_.isMoving(now) && !pill_.isMoving(now)) {
        killTimer(timer_);
        // Zero is what tells follow() that it may start the timer again.
        timer_ = 0;
    }
}

void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath capsule = Shapes::continuousRect(bounds, 999);
    // Opaque to what lies under it (see BottomStack): the cards' badges never show through.
    painter.fillPath(capsule, Colours::frostInk.color());
    // The layers go up in a fixed order: opaque ink, frost, tint, then the outline. The tint has
    // to come after the frost to colour it.
    FrostBackdrop frost;
    frost.alwaysDark = true;
    // What it floats over: all that lies under it in the view it stands in, the panels beside a narrow
    // host too.
    QWidget* source = parentWidget();
    frost.paint(painter, bounds, source, FrostBackdrop::rectInSource(*this, source, bounds));
    painter.fillPath(capsule, Colours::darkFrostTint.color());
    painter.setPen(QPen(Colours::hudDivider.color(), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a point, so that the 1 point line lies wholly inside the bar and is not cut
    // off at its edge.
    painter.drawPath(Shapes::continuousRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 999));

    // The count pill and "selected".
    const double pillWidth = countPillWidth();
    const double pillHeight = std::max(pillMin, lineBox(countStyle()));
    // The animated width, with the left edge fixed: the pill grows and shrinks to the right.
    const QRectF pill(leading, bounds.center().y() - pillHeight / 2, pillWidth, pillHeight);
    painter.fillPath(Shapes::continuousRect(pill, 999), Colours::hudForeground.color());
    // The count in digits of equal width, so it does not jitter as it changes. A new number scales up
    // from 82 % as it fades in; the one it replaces shrinks to 82 % as it fades out.
    const double grow = pill_.value(FrameClock::now());
    const auto number = [&](const QString& text, double shown) {
        painter.save();
        painter.setOpacity(painter.opacity() * std::clamp(shown, 0.0, 1.0));
        // The scale is not clamped as the opacity is: at 1.1 the new number stands at 0.82 + 0.198
        // = 1.018 of its size, while the old one, at -0.1, is fully transparent.
        const double scale = 0.82 + 0.18 * shown;
        // Scaling about the pill's centre keeps both numbers centred in it while its width
        // changes.
        painter.translate(pill.center());
        painter.scale(scale, scale);
        painter.translate(-pill.center());
        const double box = lineBox(countStyle());
        const double textWidth = std::ceil(countStyle().widthWithEqualDigits(text));
        countStyle().drawWithEqualDigits(painter,
                                         QPointF(pill.center().x() - textWidth / 2, pill.center().y() - box / 2), text,
                                         Colours::countInk.color());
        painter.restore();
    };
    // The two opacities add up to 1 halfway through as well: at 0.5 both numbers show at half
    // strength and 91 % of their size.
    if (const std::optional<QString> leaving = leavingCount()) number(*leaving, 1 - grow);
    number(count_, grow);
    // The word follows the animated pill, so the gap between them holds during the change while
    // the buttons already stand in their final places.
    const double wordsX = pill.right() + countGap;
    const double wordsBox = lineBox(TextStyle::key);
    TextStyle::key.draw(painter, QRectF(wordsX, bounds.center().y() - wordsBox / 2, bounds.width(), wordsBox),
                        QStringLiteral("selected"), Colours::hudForeground.color());

    // The divider after Clear.
    if (!buttons_.empty())
        painter.fillRect(QRectF(dividerX_, bounds.center().y() - dividerHeight / 2, 1, dividerHeight),
                         Colours::hudDivider.color());
}

} // namespace roza
