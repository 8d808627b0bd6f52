/*
 * Builds the panel behind the filter menu's card: a hue bar, neutral dots, type and date chips,
 * and two footer buttons. A colour choice is kept in the panel's own pick and offered to the
 * model's view, while a type or date choice goes straight to the view. The model's change signal
 * then comes back to the panel, which brings the controls into line. While shown, the panel takes
 * keys through hooks registered with the menu controller and draws its own focus ring, since the
 * keyboard focus stays elsewhere. The menu entry at the end sizes the card before a panel exists,
 * makes the live panel, and paints a still one for pictures of the card.
 */
#include "UI/Toolbar/FilterPanel.h"

#include "desktop/MacKeyCodes.h"
#include "kit/AccessibleRole.h"
#include "kit/ChoiceChip.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/FocusStop.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuEntry.h"
#include "kit/PaintedParts.h"
#include "kit/ScreenKit.h"
#include "model/AppModel.h"
#include "model/plain/SearchChip.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The panel shown last. Hiding does not empty the slot, so it may name a hidden panel; the
// QPointer turns null once that panel is destroyed.
QPointer<FilterPanel>& currentSlot() {
    static QPointer<FilterPanel> panel;
    return panel;
}

// Frames by name, in the panel's own coordinates. They stay after the panel hides, until another
// panel appears.
std::map<std::string, GridRect>& framesTable() {
    static std::map<std::string, GridRect> frames;
    return frames;
}

QRectF qrect(const GridRect& r) { return {r.x, r.y, r.width, r.height}; }

// Resolves the token for the appearance in force at the moment of the call, so a stored result
// would go stale when the appearance changes.
ColourRGB rgb(const ColourToken& token) {
    const SRGB& c = token.resolve(Appearances::current());
    return {c.red, c.green, c.blue};
}

QColor qcolour(const ColourRGB& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)); }

ScreenButtonStyle footerStyle(ScreenButtonStyle::Kind kind) {
    ScreenButtonStyle style;
    style.kind = kind;
    style.height = FilterPanelRules::buttonHeight;
    style.corner = 1000;
    style.text = TextStyle::bodyEmphasis;
    style.fullWidth = false;
    style.sides = FilterPanelRules::buttonSides;
    return style;
}

// Rounded up so that the text is not cut by a fraction of a point: an advance of 41.3 with sides
// of 12 gives 66, not 65.3.
double titleWidth(const std::string& title, double sides) {
    return std::ceil(QFontMetricsF(TextStyle::bodyEmphasis.font()).horizontalAdvance(QString::fromStdString(title)) +
                     2 * sides);
}

// Measures from the fonts alone, so the card's size can be known before any chip or button exists.
// The widths stand in the order of the choice tables, which the layout relies on.
FilterPanelRules::Widths measuredWidths() {
    FilterPanelRules::Widths widths;
    for (const auto& kind : FilterPanelRules::kindChoices())
        widths.kinds.push_back(titleWidth(kind.title, FilterPanelRules::chipSides));
    for (const auto& date : FilterPanelRules::dateChoices())
        widths.dates.push_back(titleWidth(date.title, FilterPanelRules::chipSides));
    widths.clear = titleWidth("Clear all", FilterPanelRules::buttonSides);
    widths.apply = titleWidth("Apply", FilterPanelRules::buttonSides);
    return widths;
}

void strokeRing(QPainter& painter, const QRectF& host, FocusRingShape shape, double gap) {
    painter.setPen(QPen(Colours::focusRing.color(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(FocusRing::outline(host, shape, gap));
}

// Where the bar's pick stands among the families a reader steps through; -1 for no family.
int hueIndex(const ColourPick& pick) {
    const auto& hues = ColourBar::hueFamilies();
    // Both no colour and a colour outside the bar's families, such as a neutral dot's, end up at
    // hues.end() and so give -1.
    const auto found = pick.color ? std::find(hues.begin(), hues.end(), *pick.color) : hues.end();
    return found == hues.end() ? -1 : int(found - hues.begin());
}

// The bar's value as a reader hears it: the family's title, or "Any colour".
QString hueWords(const ColourPick& pick) {
    if (pick.color) {
        const std::string title = SearchChip::colour(*pick.color).title();
        // A title equal to the raw word counts as no title, and the bar then reads as having no
        // colour.
        if (title != *pick.color) return QString::fromStdString(title);
    }
    return QStringLiteral("Any colour");
}

} // namespace

// --- a neutral dot -------------------------------------------------------------------------------------

class NeutralDot : public QAbstractButton {
public:
    static constexpr double side = 24; // room for the ring around the 16-point dot

    NeutralDot(std::optional<std::string> family, const std::string& title, QWidget* parent)
        : QAbstractButton(parent), family_(std::move(family)) {
        setText(QString::fromStdString(title));
        setAccessibleName(text());
        setFocusPolicy(Qt::NoFocus);
        setCheckable(true);
        // A screen reader hears the dot that is on as the selected one.
        AccessibleRole::selectable(this, [this] { return on_; });
        // Without this attribute Qt sends no hover events, and event() below would have nothing to
        // light the pointer's ring with.
        setAttribute(Qt::WA_Hover);
        resize(int(side), int(side));
    }
    const std::optional<std::string>& family() const { return family_; }
    void setOn(bool on) {
        // refresh() calls this for every dot on every change; without the early return, unchanged
        // dots would announce a selection change and start their fades again.
        if (on_ == on) return;
        on_ = on;
        // setChecked() emits toggled but not clicked, so following the pick here does not call
        // pickFamily() again.
        setChecked(on);
        AccessibleRole::selectionChanged(this);
        // The panel comes up with the pick's ring in place; a new pick eases it in.
        if (isVisible())
            onRing_.setLit(on);
        else
            onRing_.jump(on ? 1 : 0);
    }

protected:
    // A click must not flip the checked state by itself: the dot that is on stays on when pressed
    // again, and setOn() alone moves the state, following the panel's pick.
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override {
        // Measures from the middle of the pixel to the middle of the widget. With a 16-point dot
        // in 24, the pixel at (4, 12) lies about 7.5 from the centre and takes the click; (3, 12)
        // lies about 8.5 away and does not.
        const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
        return std::hypot(d.x(), d.y()) <= FilterPanelRules::dotSize / 2;
    }
    // The ring shows where a click takes: over the dot's circle, not the room around it.
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            setHover(hitButton(static_cast<QHoverEvent*>(event)->position().toPoint()));
            break;
        case QEvent::HoverLeave:
            setHover(false);
            break;
        default:
            break;
        }
        // The base class still gets the hover events, as it does the presses, releases and
        // everything else.
        return QAbstractButton::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double d = FilterPanelRules::dotSize;
        const QRectF dot(QRectF(rect()).center() - QPointF(d / 2, d / 2), QSizeF(d, d));
        const auto& swatches = Colours::filterSwatches();
        // Three cases follow: a family with a swatch is filled, no family is drawn as the crossed
        // ring, and a family without a swatch gets no dot, just the rings.
        const auto swatch = family_ ? std::find_if(swatches.begin(), swatches.end(),
                                                   [this](const auto& entry) { return entry.first == *family_; })
                                    : swatches.end();
        if (swatch != swatches.end()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(swatch->second->color());
            painter.drawEllipse(dot);
            painter.setPen(QPen(Colours::panelRule.color(), 1));
            painter.setBrush(Qt::NoBrush);
            // Drawn half a pen's width inside, so the 1-wide line ends at the dot's edge and does
            // not make it larger.
            painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        } else if (!family_) {
            // Any colour: a ring crossed from lower left to upper right.
            painter.setPen(QPen(Colours::glassStroke.color(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
            const QPointF c = dot.center();
            // The line's ends lie on the circle at 45 degrees: for a radius of 8, half is about
            // 5.66 in x and in y. Widget y grows downwards, so the lower left end adds it.
            const double half = d / 2 / std::sqrt(2.0);
            painter.drawLine(QPointF(c.x() - half, c.y() + half), QPointF(c.x() + half, c.y() - half));
        }
        // The pick's ring over the pointer's, each easing in and out with the kit's quick fade.
        const double on = onRing_.value();
        // One ring serves both states. Its opacity is the stronger fade and its colour the pick's
        // share of it: with the pick at 0.5 and the pointer at 1, the ring is fully opaque and
        // half way between the two colours. The test for lit > 0 also keeps on / lit from dividing
        // by zero.
        const double lit = std::max(on, hoverRing_.value());
        if (lit > 0) {
            // 1.5 wide, its outer edge 3.5 outside the dot.
            painter.setOpacity(lit);
            painter.setPen(QPen(mixed(Colours::secondaryInk, Colours::gray12, on / lit).color(), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The middle of the stroke, 2.75 out: the 1.5-wide pen then covers 2 to 3.5 outside
            // the dot, or 11.5 from the centre, which fits the widget's half side of 12.
            const double middle = 3.5 - 0.75;
            painter.drawEllipse(dot.adjusted(-middle, -middle, middle, middle));
        }
    }

private:
    void setHover(bool hover) { hoverRing_.setLit(hover); }

    // None stands for the dot that means any colour.
    std::optional<std::string> family_;
    bool on_ = false;
    WidgetFade hoverRing_{this};
    WidgetFade onRing_{this};
};

// --- the hue bar ---------------------------------------------------------------------------------------

ColourBarView::ColourBarView(FilterPanel& panel) : QWidget(&panel), panel_(panel) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Filter by colour"));
    // One slider over the families; a reader's step is the arrow keys' (from no family, up picks red and
    // down picks pink).
    AccessibleRole::slider(this, {[this] { return double(hueIndex(pick())); }, [] { return 0.0; },
                                  [] { return double(ColourBar::hueFamilies().size()) - 1; }, 1,
                                  [this](double wanted) {
                                      // Just the side of the wanted value counts: from family 2, a
                                      // wanted 5 moves one step up, to the next family, and an
                                      // equal value does nothing.
                                      const int now = hueIndex(pick());
                                      if (int(wanted) != now) adjust(int(wanted) > now ? 1 : -1);
                                  },
                                  [this](int direction) { adjust(direction); }, [this] { return hueWords(pick()); }});
    // The margin at the sides gives the thumb room. At position 0 its centre is 8 inside the bar
    // but its radius is 10, so with its outline it reaches 3 past the bar's end.
    resize(int(barRect().width() + 2 * margin), int(barRect().height()));
}

// The bar holds no pick of its own; reading the panel's keeps the thumb, the dots and the readout
// on the same colour.
const ColourPick& ColourBarView::pick() const { return panel_.pick(); }

void ColourBarView::adjust(int direction) {
    if (const auto next = ColourBar::stepped(panel_.pick(), direction > 0 ? 1 : -1)) panel_.setPick(*next);
}

void ColourBarView::pickAtX(double x) {
    // The layer's own coordinates.
    const double position = ColourBar::positionAt(x - layerRect().left());
    // No result leaves the pick as it was.
    if (const auto next = ColourBar::pickAt(position, FilterPanel::stops(), FilterPanel::spots(), panel_.pick()))
        panel_.setPick(*next);
}

void ColourBarView::mousePressEvent(QMouseEvent* event) {
    // A press beside the layer is ignored, so Qt passes it on to the panel, and no drag begins.
    if (event->button() != Qt::LeftButton || !layerRect().contains(event->position())) {
        event->ignore();
        return;
    }
    dragging_ = true;
    pickAtX(event->position().x());
}

void ColourBarView::mouseMoveEvent(QMouseEvent* event) {
    // Once a drag has begun, the pointer may leave the layer; its x still goes to the pick.
    if (dragging_) pickAtX(event->position().x());
}

void ColourBarView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return;
    dragging_ = false;
    // The last position must be in the panel's pick before barReleased(), which writes that pick
    // to the view with force.
    pickAtX(event->position().x());
    panel_.barReleased();
}

void ColourBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    const ColourBar::Stops stops = FilterPanel::stops();
    // The gradient runs over the same 264 points as the thumb's centre, from 8 to 272, so the
    // thumb's colour matches the bar beneath it. Position 0.5 is 140 from the bar's left for both.
    QLinearGradient gradient(QPointF(bar.left() + 8, bar.center().y()), QPointF(bar.left() + 272, bar.center().y()));
    for (std::size_t k = 0; k < stops.size(); ++k)
        gradient.setColorAt(double(k) / double(stops.size() - 1), qcolour(stops[k]));
    const QRectF capsule(bar.left(), bar.center().y() - 8, bar.width(), 16);
    painter.fillPath(Shapes::continuousRect(capsule, 8), gradient);
    const auto position = ColourBar::thumbPosition(panel_.pick(), FilterPanel::spots());
    // A pick without a place on the bar shows the bar without a thumb.
    if (!position) return;
    const QPointF centre(bar.left() + 8 + 264 * *position, bar.top() + 12);
    const QRectF thumb(centre - QPointF(10, 10), QSizeF(20, 20));
    painter.setPen(Qt::NoPen);
    painter.setBrush(qcolour(ColourBar::colourAt(*position, stops)));
    painter.drawEllipse(thumb);
    painter.setBrush(Qt::NoBrush);
    // The 2-wide ring lies just inside the thumb's 20-point circle, and the 1-wide outline after
    // it just outside.
    painter.setPen(QPen(Colours::onFill.color(), 2));
    painter.drawEllipse(thumb.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(Colours::glassStroke.color(), 1));
    painter.drawEllipse(thumb.adjusted(-0.5, -0.5, 0.5, 0.5));
}

// --- the panel -----------------------------------------------------------------------------------------

FilterPanel* FilterPanel::current() { return currentSlot().data(); }

const std::map<std::string, GridRect>& FilterPanel::frames() { return framesTable(); }

// One table for all panels, which outlives them: pickAt() and thumbPosition() must work from the
// same spots for the thumb to stand where the pick was made.
ColourBar::Spots& FilterPanel::spots() {
    static ColourBar::Spots spots;
    return spots;
}

// Rounds the height up as placeParts() does. The widths come from measuredWidths() and not from
// widgets, so the two must agree for the panel to fit its card.
QSize FilterPanel::idealSize() {
    const auto layout = FilterPanelRules::layout(measuredWidths());
    return {int(FilterPanelRules::panelWidth), int(std::ceil(layout.height))};
}

// Worked out anew on each call, as the tokens depend on the appearance. The loop stops at the
// shorter list, so a difference in length cannot read past either end.
ColourBar::Stops FilterPanel::stops() {
    const auto& tokens = Colours::hueBarStops();
    ColourBar::Stops stops;
    for (std::size_t k = 0; k < stops.size() && k < tokens.size(); ++k) stops[k] = rgb(*tokens[k]);
    return stops;
}

std::map<std::string, ColourRGB, std::less<>> FilterPanel::swatches() {
    std::map<std::string, ColourRGB, std::less<>> out;
    for (const auto& [word, token] : Colours::filterSwatches()) out.emplace(std::string(word), rgb(*token));
    return out;
}

FilterPanel::FilterPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    setObjectName(QStringLiteral("filter-panel"));
    // The three labels it draws are headings of the parts below them; its controls are widgets of
    // their own. The readout is left out: the hue bar's value already says the colour.
    PaintedParts::expose(this, QAccessible::Grouping, QStringLiteral("Filter"), [this] {
        std::vector<PaintedPart> parts;
        const char* const headings[] = {"Colour", "Type", "Date"};
        for (std::size_t i = 0; i < layout_.labels.size() && i < 3; ++i) {
            PaintedPart heading;
            heading.id = headings[i];
            heading.name = QString::fromUtf8(headings[i]);
            heading.role = QAccessible::Heading;
            heading.frame = qrect(layout_.labels[i]);
            parts.push_back(std::move(heading));
        }
        return parts;
    });
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // Must come before the parts are made and refreshed, since the bar and the dots read the pick.
    pick_ = ColourPick{model.view().color, model.view().colorHex};

    bar_ = new ColourBarView(*this);
    for (const auto& dot : FilterPanelRules::neutralDots()) {
        auto* view = new NeutralDot(dot.value, dot.title, this);
        connect(view, &QAbstractButton::clicked, this, [this, family = dot.value] { pickFamily(family); });
        dots_.push_back(view);
    }
    // The kind and date choices are dereferenced here, so each entry in those tables must have a
    // value; a neutral dot's may be none.
    for (const auto& kind : FilterPanelRules::kindChoices())
        kinds_.push_back(new ChoiceChip(
            QString::fromStdString(kind.title), FilterPanelRules::chipSides,
            [this, value = *kind.value] { toggleKind(value); }, this));
    for (const auto& date : FilterPanelRules::dateChoices())
        dates_.push_back(new ChoiceChip(
            QString::fromStdString(date.title), FilterPanelRules::chipSides,
            [this, value = *date.value] { toggleDate(value); }, this));
    clear_ = new ScreenButton(QStringLiteral("Clear all"), footerStyle(ScreenButtonStyle::Kind::secondary), this);
    apply_ = new ScreenButton(QStringLiteral("Apply"), footerStyle(ScreenButtonStyle::Kind::primary), this);
    connect(clear_, &QAbstractButton::clicked, this, [this] { clearAll(); });
    // Apply just closes the menus: the chips and picks hand their changes to the model as they are
    // made.
    connect(apply_, &QAbstractButton::clicked, this, [] { MenuController::shared().closeAll(true); });
    // toggleKind() and toggleDate() do not refresh the chips themselves; the chips light through
    // this signal, as they do when the view is changed from elsewhere.
    connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::view) followViewColour();
    });
    // Needs every chip and button in place, because it lays them out by their size hints.
    placeParts();
    refresh();
}

// Needed besides hideEvent(): when QWidget's destructor hides the widget, this class's override is
// no longer reached. It also runs for panels that were not shown, so releasePanel() must accept a
// token it does not hold.
FilterPanel::~FilterPanel() { disappear(); }

void FilterPanel::placeParts() {
    FilterPanelRules::Widths widths = measuredWidths();
    // The chips and buttons at the widths they draw at.
    widths.kinds.clear();
    widths.dates.clear();
    for (auto* chip : kinds_) widths.kinds.push_back(chip->sizeHint().width());
    for (auto* chip : dates_) widths.dates.push_back(chip->sizeHint().width());
    widths.clear = clear_->sizeHint().width();
    widths.apply = apply_->sizeHint().width();
    layout_ = FilterPanelRules::layout(widths);
    resize(int(FilterPanelRules::panelWidth), int(std::ceil(layout_.height)));
    const auto& f = layout_.frames;
    // at() throws for a missing name, so the layout must give a frame for "hues", "clear", "apply"
    // and the title of every dot and chip.
    const QRectF hues = qrect(f.at("hues"));
    bar_->move(int(hues.left() - ColourBarView::margin), int(hues.top()));
    const auto& dotChoices = FilterPanelRules::neutralDots();
    // Dots, like the chips below, are matched to their choices by index, so they must be created
    // in the order of the tables.
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        const QRectF frame = qrect(f.at(dotChoices[i].title));
        // The widget is larger than the dot's frame, so the two share a centre: a 16-wide frame at
        // x 40 has its centre at 48, which puts the 24-wide widget at 36.
        const QPointF topLeft = frame.center() - QPointF(NeutralDot::side / 2, NeutralDot::side / 2);
        dots_[i]->move(topLeft.toPoint());
    }
    auto place = [&](QWidget* view, const std::string& name) { view->setGeometry(qrect(f.at(name)).toRect()); };
    for (std::size_t i = 0; i < kinds_.size(); ++i) place(kinds_[i], FilterPanelRules::kindChoices()[i].title);
    for (std::size_t i = 0; i < dates_.size(); ++i) place(dates_[i], FilterPanelRules::dateChoices()[i].title);
    place(clear_, "clear");
    place(apply_, "apply");
    // A panel that is neither visible nor current, such as one still being built, must not replace
    // the frames of the one on screen; appear() publishes its frames later.
    if (isVisible() || currentSlot() == this) framesTable() = f;
}

QRectF FilterPanel::dividerFrame() const { return qrect(layout_.divider); }

// Asked for anew each time, since the stops depend on the view. With the model gone there are
// none.
std::vector<std::string> FilterPanel::keyStops() const {
    return model_ ? FilterPanelRules::keyStops(model_->view()) : std::vector<std::string>{};
}

bool FilterPanel::ownsKeys() const { return MenuController::shared().panelOwner() == keysToken_; }

void FilterPanel::refresh() {
    if (!model_) return;
    const LibraryViewState& view = model_->view();
    // The dots follow the panel's pick, the chips the model's view. With no colour picked, none
    // equals none and the any-colour dot lights; with a hue from the bar, no neutral dot does.
    for (auto* dot : dots_) dot->setOn(dot->family() == pick_.color);
    for (std::size_t i = 0; i < kinds_.size(); ++i)
        kinds_[i]->setOn(view.kind == *FilterPanelRules::kindChoices()[i].value);
    for (std::size_t i = 0; i < dates_.size(); ++i)
        dates_[i]->setOn(view.date == FilterPanelRules::dateChoices()[i].value);
    clear_->setEnabled(view.hasPanelNarrowing());
    bar_->update();
    update();
}

void FilterPanel::setRing(FilterPanelRules::Ring ring) {
    if (ring_ == ring) return;
    ring_ = std::move(ring);
    update();
}

void FilterPanel::moveRing(int step) { setRing(FilterPanelRules::moveRing(ring_, step, keyStops())); }

void FilterPanel::ringFirst() { setRing(FilterPanelRules::ringFirst(keyStops())); }

void FilterPanel::nudgeHue(int step) {
    if (const auto next = ColourBar::stepped(pick_, step)) setPick(*next);
}

void FilterPanel::setPick(const ColourPick& pick) {
    // An unchanged pick ends here, so a drag that stays on one colour does not write the view
    // again and again.
    if (pick_ == pick) return;
    // Set before the view is written: setView() can come straight back through followViewColour(),
    // which must compare the view with the new pick and not the old one.
    pick_ = pick;
    applyPick(pick_, false);
    // Called here as well because applyPick() may find nothing to write, and then no change signal
    // would move the thumb and the readout.
    refresh();
}

void FilterPanel::applyPick(const ColourPick& pick, bool force) {
    if (!model_) return;
    // viewWithPick() decides whether there is a view to write; without one the model is left
    // alone. A release of the bar asks with force.
    if (auto next = FilterPanelRules::viewWithPick(model_->view(), pick, force)) model_->setView(std::move(*next));
}

void FilterPanel::barReleased() { applyPick(pick_, true); }

void FilterPanel::followViewColour() {
    if (!model_) return;
    if (const auto followed = FilterPanelRules::followedPick(pick_, model_->view())) pick_ = *followed;
    // Runs even when the pick stays, because the kind, the date or the state of Clear all may have
    // changed with the view.
    refresh();
}

void FilterPanel::toggleKind(const std::string& kind) {
    if (!model_) return;
    // Works on a copy of the whole view, so the other filters go back to the model as they were.
    LibraryViewState view = model_->view();
    view.kind = FilterPanelRules::toggledKind(view.kind, kind);
    model_->setView(std::move(view));
}

void FilterPanel::toggleDate(const std::string& date) {
    if (!model_) return;
    LibraryViewState view = model_->view();
    view.date = FilterPanelRules::toggledDate(view.date, date);
    model_->setView(std::move(view));
}

// The empty hex drops an exact colour left from the hue bar, so the pick is the plain family.
void FilterPanel::pickFamily(const std::optional<std::string>& family) { setPick(ColourPick{family, std::nullopt}); }

void FilterPanel::clearAll() {
    // Reset first, so that a change signal from clearNarrowing() already finds the empty pick.
    // setPick() is passed over because the model clears its colour together with the rest.
    pick_ = ColourPick{};
    if (model_) model_->clearNarrowing();
    refresh();
}

void FilterPanel::activate(const std::string& stop) {
    using Kind = FilterPanelRules::Activation::Kind;
    const auto action = FilterPanelRules::activation(stop);
    switch (action.kind) {
    case Kind::pickFamily:
        pickFamily(action.value);
        break;
    case Kind::toggleKind:
        // activation() must give a value for a type or date stop. A dot's may be none, which is
        // why pickFamily() takes it undereferenced.
        toggleKind(*action.value);
        break;
    case Kind::toggleDate:
        toggleDate(*action.value);
        break;
    case Kind::clearAll: {
        const bool ringedClear = ring_.stop == std::optional<std::string>("clear");
        clearAll();
        // Clear all is disabled once nothing narrows the view, so a ring standing on it moves on
        // to Apply, shown or hidden as before. A ring elsewhere stays where it is.
        if (ringedClear) setRing({"apply", ring_.shown});
        break;
    }
    case Kind::close:
        MenuController::shared().closeAll(true);
        break;
    }
}

bool FilterPanel::handleKey(const QKeyEvent& event) {
    using K = FilterPanelRules::KeyAction::Kind;
    const auto key = MacKeyCodes::fromEvent(event);
    // Returning false leaves the key to the caller; true means it was used up, which includes keys
    // that are taken and do nothing.
    if (!key) return false;
    // Qt reports Shift+Tab as Key_Backtab, so that key counts as shift whatever the modifiers say.
    const bool shift = event.modifiers() & Qt::ShiftModifier || event.key() == Qt::Key_Backtab;
    const auto stops = keyStops();
    const auto action = FilterPanelRules::keyAction(key->code, shift, event.isAutoRepeat(), ring_, stops);
    switch (action.kind) {
    case K::notTaken:
        return false;
    case K::nothing:
        break;
    case K::activate:
        // keyAction() may answer activate only when the ring has a stop, as it is dereferenced
        // unchecked.
        activate(*ring_.stop);
        break;
    case K::close:
        MenuController::shared().closeAll(true);
        break;
    case K::moveRing:
        moveRing(action.step);
        break;
    case K::ringFirst:
        setRing(FilterPanelRules::ringFirst(stops));
        break;
    case K::ringLast:
        setRing(FilterPanelRules::ringLast(stops));
        break;
    case K::nudgeHue:
        nudgeHue(action.step);
        break;
    }
    return true;
}

void FilterPanel::appear() {
    // The panel and its frames are published even when another panel keeps the key hooks.
    currentSlot() = this;
    framesTable() = layout_.frames;
    MenuController& menus = MenuController::shared();
    if (menus.panelOwner()) return; // another panel holds the hooks
    // The menu controller keeps these hooks, so they hold a guarded pointer: with the panel gone,
    // the key hook answers false and the others do nothing.
    QPointer<FilterPanel> self(this);
    menus.registerPanel(MenuController::CustomPanel{
        keysToken_,
        [self](const QKeyEvent& event) { return self && self->handleKey(event); },
        [self] {
            // Hides the ring but keeps its stop, so the place is not lost.
            if (self) self->setRing({self->ring_.stop, false});
        },
        [self] {
            if (self) self->ringFirst();
        },
    });
    // Opened from the keyboard, the panel shows where the keys will act at once; opened with the
    // pointer, it starts without this step.
    if (menus.openedByKeys()) ringFirst();
}

void FilterPanel::disappear() { MenuController::shared().releasePanel(keysToken_); }

void FilterPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    appear();
}

void FilterPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    disappear();
}

QRectF FilterPanel::frameOf(const std::string& stop) const {
    const auto& f = layout_.frames;
    // Unlike placeParts(), a missing name gives an empty rectangle here, and paintEvent() then
    // draws no ring.
    auto at = [&](const std::string& name) {
        const auto found = f.find(name);
        return found == f.end() ? QRectF() : qrect(found->second);
    };
    if (stop == "hues" || stop == "clear" || stop == "apply") return at(stop);
    // A stop reads "prefix:value". For "dot:any" the prefix picks the neutral dots and "any"
    // matches the choice without a value, whose title names the frame. A prefix other than "dot"
    // or "type" is looked up among the dates.
    const auto colon = stop.find(':');
    const std::string prefix = stop.substr(0, colon), value = stop.substr(colon + 1);
    const std::vector<FilterPanelRules::Choice>* table = prefix == "dot"    ? &FilterPanelRules::neutralDots()
                                                         : prefix == "type" ? &FilterPanelRules::kindChoices()
                                                                            : &FilterPanelRules::dateChoices();
    for (const auto& choice : *table)
        if (choice.value.value_or("any") == value) return at(choice.title);
    return {};
}

void FilterPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The labels, the readout and the divider; the parts paint themselves over this.
    const char* const labels[] = {"Colour", "Type", "Date"};
    painter.setFont(TextStyle::sectionLabel.font());
    painter.setPen(Colours::gray10.color());
    for (std::size_t i = 0; i < layout_.labels.size() && i < 3; ++i)
        painter.drawText(qrect(layout_.labels[i]), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(labels[i]));
    const auto readout = ColourBar::readout(pick_, swatches());
    // The hex readout with equal-width digits, so it keeps its width as the colour moves.
    const QRectF readoutBox = qrect(layout_.readout);
    const TextStyle& readoutStyle = TextStyle::bodyEmphasis;
    painter.save();
    // Keeps a long readout from running over its neighbours.
    painter.setClipRect(readoutBox);
    readoutStyle.drawWithEqualDigits(painter,
                                     QPointF(readoutBox.left(), readoutBox.center().y() - readoutStyle.lineHeight / 2),
                                     QString::fromStdString(readout.value_or("Any colour")),
                                     (pick_.color ? Colours::gray12 : Colours::gray10).color());
    painter.restore();

    if (!ring_.shown || !ring_.stop) return;
    const QRectF host = frameOf(*ring_.stop);
    if (host.isEmpty()) return;
    // True when the stop begins with "dot:". Dots get a circle with a wider gap, as the pick's own
    // ring already reaches 3.5 outside the dot.
    const bool dot = ring_.stop->rfind("dot:", 0) == 0;
    strokeRing(painter, host, dot ? FocusRingShape::circle() : FocusRingShape::capsule(), dot ? 4 : 2);
}

// --- the card's entry ----------------------------------------------------------------------------------

namespace {

class FilterPanelEntry : public MenuView {
public:
    explicit FilterPanelEntry(AppModel& model) : model_(&model) {}
    // Asked of the class and not of a panel, as none may have been made yet.
    QSizeF idealSize() const override { return QSizeF(FilterPanel::idealSize()); }
    void paint(QPainter& painter, const QRectF& box) const override {
        painter.save();
        painter.translate(box.topLeft());
        // While the live panel shows over this card, the card draws only what the panel does not: the
        // divider, which reaches past the panel to the card's edges (the panel's background lets it
        // through). Still pictures of the card draw the panel once, as it stands.
        if (drawnOver(painter)) {
            // The frame is in the panel's coordinates and the painter is moved to the box's
            // corner, so the live panel must stand at that corner for the divider to line up.
            painter.fillRect(live_->dividerFrame(), Colours::panelRule.color());
        } else if (model_) {
            // A passing panel, built from the current view and never shown, so it takes no key
            // hooks and leaves the shared frames alone. Drawing the children without the window
            // background lets the card show through.
            FilterPanel still(*model_);
            still.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.fillRect(still.dividerFrame(), Colours::panelRule.color());
        }
        painter.restore();
    }
    QWidget* makeWidget(QWidget* parent) const override {
        if (!model_) return nullptr;
        // The parent owns the panel; the guarded pointer turns null when the parent deletes it,
        // and painting then goes back to the still picture.
        live_ = new FilterPanel(*model_, parent);
        return live_;
    }

private:
    // Whether the painter draws into the window where the live panel shows, which draws over it.
    bool drawnOver(const QPainter& painter) const {
        if (!live_ || !live_->isVisible() || !painter.device()) return false;
        // Must come before the cast below: a picture of the card paints into a pixmap or image,
        // which is not a QWidget.
        if (painter.device()->devType() != QInternal::Widget) return false;
        return static_cast<const QWidget*>(painter.device())->window() == live_->window();
    }

    QPointer<AppModel> model_;
    mutable QPointer<FilterPanel> live_; // the panel shown for this entry on an open card
};

} // namespace

// The menu has this one entry; the shared pointer keeps the view alive as long as a copy of the
// entry holds it.
std::vector<MenuEntry> filterMenuEntries(AppModel& model) {
    std::vector<MenuEntry> entries;
    entries.push_back(MenuEntry::custom(QStringLiteral("filter"), std::make_shared<FilterPanelEntry>(model)));
    return entries;
}

} // namespace roza
