/*
 * Paints the libraries as equal-height rows, each with name, badges, place and a "more" button,
 * and handles the pointer itself since the rows are not widgets. setChoices() rebuilds rows_, and
 * painting, hit testing and the screen reader's elements all take their geometry from rowHeight()
 * and buttonFrame(). The hovered, pressed and open rows are indices, good only until the next
 * setChoices(); what has to outlive it, such as hover fades and accessible elements, is keyed by
 * the library's folder. A click and a screen reader's press both end in openMenu().
 */
#include "UI/Settings/LibraryList.h"

#include "desktop/AccessibleFactories.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/PaintedElement.h"
#include "platform/Places.h"
#include "UI/Settings/LibrarySettingsState.h"
#include "UI/Settings/plain/SettingsTexts.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsMenuButton.h"
#include "UI/Settings/SettingsModel.h"

#include <QAccessibleWidget>
#include <QCursor>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>
#include <map>

namespace roza {

namespace {

// Stands before each badge, and between the text column and the "more" button.
constexpr double kGap = 8;

// paintEvent() picks the danger tone by comparing with the word "Missing", so that word has to
// change in both places.
QString badgeWords(LibraryTabRules::Badge badge) {
    switch (badge) {
    case LibraryTabRules::Badge::main:
        return QStringLiteral("Main");
    case LibraryTabRules::Badge::inUse:
        return QStringLiteral("In use");
    case LibraryTabRules::Badge::missing:
        return QStringLiteral("Missing");
    }
    return {};
}

// --- what a screen reader finds ---------------------------------------------------------------------

// A row, or its "more" button, known by its library's folder so that it outlives a new layout.
struct LibraryPart {
    std::string path;
    bool button = false;
    // Orders by path, then by button, which lets the part be a map key: a row and its button share
    // a path but are two entries.
    auto operator<=>(const LibraryPart&) const = default;
};

QRect onScreen(const QWidget& list, const QRectF& frame) {
    return QRect(list.mapToGlobal(frame.topLeft().toPoint()), frame.size().toSize());
}

// Declared ahead because parts ask the list element for their parent and child, while the list
// element in turn creates the parts.
class LibraryListElement;
LibraryListElement* listElement(LibraryList* list);

// A row is a list item named by its library and badges, its place as description; its one child is
// the button that opens the library's actions.
class LibraryPartElement : public PaintedElement, public QAccessibleActionInterface {
public:
    LibraryPartElement(LibraryList* list, LibraryPart part)
        : PaintedElement(list), list_(list), part_(std::move(part)) {}

    // Searched anew on each call, since setChoices() may have moved the row or dropped it. Empty
    // once the library is no longer listed or the widget is gone, and the other methods then
    // answer with nothing.
    std::optional<std::size_t> index() const {
        if (!list_) return std::nullopt;
        const auto& rows = list_->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].choice.path.string() == part_.path) return i;
        return std::nullopt;
    }
    bool isValid() const override { return index().has_value(); }

    QAccessibleInterface* parent() const override;
    int childCount() const override { return part_.button || !isValid() ? 0 : 1; }
    QAccessibleInterface* child(int index) const override;
    // Comparing pointers works because the list element registers one interface for each part and
    // hands the same one out every time.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child == this->child(0) ? 0 : -1;
    }
    // For a button child(0) is null, so the search ends there; a row gives its button only when
    // the point falls on it.
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* button = child(0);
        return button && button->rect().contains(x, y) ? button : nullptr;
    }

    // A row called Photos with the badges Main and In use is read as "Photos, Main, In use". A
    // button answers only to its name.
    QString text(QAccessible::Text kind) const override {
        const auto at = index();
        if (!at) return {};
        const LibraryList::Row& row = list_->rows()[*at];
        if (part_.button) return kind == QAccessible::Name ? LibraryList::actionsLabel(row) : QString();
        if (kind == QAccessible::Name) return row.badges.isEmpty() ? row.name : row.name + ", " + row.badges.join(", ");
        if (kind == QAccessible::Description) return row.place;
        return {};
    }
    // Rows span the full width and lie at index times row height, as in paintEvent(): with a
    // height of 50, row 2 begins at 100.
    QRect rect() const override {
        const auto at = index();
        if (!at) return {};
        if (part_.button) return onScreen(*list_, list_->buttonFrame(*at));
        return onScreen(*list_, QRectF(0, list_->rowHeight() * double(*at), list_->width(), list_->rowHeight()));
    }
    QAccessible::Role role() const override { return part_.button ? QAccessible::Button : QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const auto at = index();
        if (!at) {
            state.invalid = true;
            return state;
        }
        if (part_.button) {
            state.hasPopup = true;
            state.expanded = list_->openRow() == at;
        }
        return state;
    }

    // Only buttons offer the action interface, so a row cannot be pressed itself; a reader has to
    // go to its child.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && part_.button ? static_cast<QAccessibleActionInterface*>(this)
                                                                    : nullptr;
    }
    QStringList actionNames() const override { return isValid() ? QStringList{pressAction()} : QStringList{}; }
    // The index is looked up at the moment of the press, so the menu opens for this element's
    // library even if the rows were reordered since the element was made.
    void doAction(const QString& name) override {
        if (const auto at = index(); at && name == pressAction()) list_->openMenu(*at);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<LibraryList> list_;
    LibraryPart part_;
};

// The list: "Libraries", its rows in order.
class LibraryListElement : public PaintedContainer {
public:
    explicit LibraryListElement(LibraryList* list) : PaintedContainer(list, QAccessible::List), list_(list) {}
    // The parts were registered with QAccessible, which holds them by id, so they have to be
    // deleted there and not through a pointer.
    ~LibraryListElement() override {
        for (const auto& [part, id] : ids_) QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return QStringLiteral("Libraries");
        return QAccessibleWidget::text(kind);
    }
    std::vector<QAccessibleInterface*> elements() const override {
        std::vector<QAccessibleInterface*> rows;
        if (!list_) return rows;
        rows.reserve(list_->rows().size());
        for (const auto& row : list_->rows()) rows.push_back(element({row.choice.path.string(), false}));
        return rows;
    }

    // The element of a part, made when first asked for; those of libraries no longer listed go.
    QAccessibleInterface* element(const LibraryPart& part) const {
        // Clearing out first means that a library that was removed and later listed again gets a
        // new element if a request came in between.
        forgetGone();
        auto found = ids_.find(part);
        if (found == ids_.end())
            found =
                ids_.emplace(part, QAccessible::registerAccessibleInterface(new LibraryPartElement(list_, part))).first;
        return QAccessible::accessibleInterface(found->second);
    }

private:
    // Const because element() is, hence the mutable map. A row and its button go together as they
    // share the path, and with the widget gone every entry goes.
    void forgetGone() const {
        for (auto at = ids_.begin(); at != ids_.end();) {
            const bool listed = list_ && std::any_of(list_->rows().begin(), list_->rows().end(), [&](const auto& row) {
                                    return row.choice.path.string() == at->first.path;
                                });
            if (listed) {
                ++at;
                continue;
            }
            QAccessible::deleteAccessibleInterface(at->second);
            // erase() returns the entry after the removed one, so the loop advances either here or
            // by ++at, not both.
            at = ids_.erase(at);
        }
    }

    QPointer<LibraryList> list_;
    mutable std::map<LibraryPart, QAccessible::Id> ids_;
};

// Asking Qt makes the list's interface if there is none yet. The result is null for a null list or
// an interface of another type, and callers check for that.
LibraryListElement* listElement(LibraryList* list) {
    return list ? dynamic_cast<LibraryListElement*>(QAccessible::queryAccessibleInterface(list)) : nullptr;
}

// A row's parent comes from the base class; a button's is the element of the row with the same
// path.
QAccessibleInterface* LibraryPartElement::parent() const {
    if (!part_.button) return PaintedElement::parent();
    LibraryListElement* owner = listElement(list_);
    return owner ? owner->element({part_.path, false}) : nullptr;
}

QAccessibleInterface* LibraryPartElement::child(int index) const {
    if (index != 0 || part_.button || !isValid()) return nullptr;
    LibraryListElement* owner = listElement(list_);
    return owner ? owner->element({part_.path, true}) : nullptr;
}

// Null for objects of other types, so this factory speaks for library lists alone.
QAccessibleInterface* makeListElement(const QString&, QObject* object) {
    if (auto* list = dynamic_cast<LibraryList*>(object)) return new LibraryListElement(list);
    return nullptr;
}

} // namespace

LibraryList::LibraryList(SettingsModel* settings, LibrarySettingsState& library, QWidget* parent)
    : QWidget(parent), settings_(settings), library_(library) {
    installAccessibleFactory(&makeListElement);
    // Without tracking, Qt sends moves only while a mouse button is held, and the "more" buttons
    // would not light up under a passing pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LibraryList::setChoices(const std::vector<LibraryChoice>& choices, const std::set<std::string>& defaultPlaces) {
    const std::string home = Places::home().string();
    const std::vector<LibraryChoice> ordered = LibraryTabRules::rowOrder(choices, defaultPlaces);
    // The open menu's row stays open while its library is listed, wherever the new order puts it.
    const std::optional<std::string> openPath =
        open_ && *open_ < rows_.size() ? std::optional(rows_[*open_].choice.path.string()) : std::nullopt;
    rows_.clear();
    rows_.reserve(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        Row row;
        row.choice = ordered[i];
        row.first = i == 0;
        // Passed on to the badge rules here and to the menu's entries in openMenu().
        row.only = ordered.size() == 1;
        row.name = QString::fromStdString(row.choice.name);
        const std::string path = row.choice.path.string();
        for (const auto badge : LibraryTabRules::badges(row.choice, row.only, defaultPlaces.count(path) != 0))
            row.badges << badgeWords(badge);
        row.place = QString::fromStdString(SettingsTexts::placeLabel(path, home));
        row.path = QString::fromStdString(SettingsTexts::tildePath(path));
        rows_.push_back(std::move(row));
    }
    // Stays empty when the open library is no longer among the rows.
    open_.reset();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (openPath && rows_[i].choice.path.string() == *openPath) open_ = i;
    // Fades go by path, so a listed library keeps its own through a reorder and only those of
    // dropped libraries are erased.
    for (auto at = fades_.begin(); at != fades_.end();) {
        const bool listed = std::any_of(rows_.begin(), rows_.end(),
                                        [&](const Row& row) { return row.choice.path.string() == at->first; });
        at = listed ? std::next(at) : fades_.erase(at);
    }
    // The index may now mean another library; with it forgotten, letting go of the mouse button
    // opens no menu.
    pressed_.reset();
    hover_.reset();
    // The height hint depends on the number of rows, so the layout has to ask for it again.
    updateGeometry();
    // The pointer may now be over another row's button.
    if (underMouse()) setHover(buttonAt(mapFromGlobal(QCursor::pos())));
    update();
}

// Made on first use and owned by the map; the reference holds until setChoices() drops that
// library.
WidgetFade& LibraryList::fadeOf(const std::string& path) {
    std::unique_ptr<WidgetFade>& fade = fades_[path];
    if (!fade) fade = std::make_unique<WidgetFade>(this);
    return *fade;
}

// A new row has to be a valid index, as those from buttonAt() are. The old row's fade is sent out
// before the new one's is lit, so two buttons can be easing at the same time.
void LibraryList::setHover(std::optional<std::size_t> row) {
    if (row == hover_) return;
    if (hover_ && *hover_ < rows_.size()) fadeOf(rows_[*hover_].choice.path.string()).setLit(false);
    hover_ = row;
    if (hover_) fadeOf(rows_[*hover_].choice.path.string()).setLit(true);
    update();
}

// Only looks a fade up and never makes one, so painting a row that was never hovered adds nothing
// to the map and gives 0.
double LibraryList::hoverLevel(std::size_t row) const {
    if (row >= rows_.size()) return 0;
    const auto found = fades_.find(rows_[row].choice.path.string());
    return found == fades_.end() ? 0 : found->second->value();
}

// Two paddings, the name's line, a gap of 2 and the place's line. paintEvent() places its text by
// the same sums, so a change here needs the same change there.
double LibraryList::rowHeight() const {
    return kPadding * 2 + TextStyle::bodyEmphasis.lineHeight + 2 + TextStyle::callout.lineHeight;
}

// Rounded up so the last row is not cut: three rows of 50.5 make 151.5 and ask for 152. An empty
// list asks for no height.
QSize LibraryList::sizeHint() const { return {320, int(std::ceil(rowHeight() * double(rows_.size())))}; }
QSize LibraryList::minimumSizeHint() const { return sizeHint(); }

// Set in from the right edge by the padding and centred in the row's height.
QRectF LibraryList::buttonFrame(std::size_t row) const {
    const double top = rowHeight() * double(row);
    return {width() - kPadding - kButton, top + (rowHeight() - kButton) / 2, kButton, kButton};
}

// Negative y is turned away before the cast, as a negative number does not convert to an unsigned
// index, and a zero height before the division. With rows of 50, y = 120 gives 2.4 and so row 2,
// and y = 150 in a list of three gives none.
std::optional<std::size_t> LibraryList::rowAt(const QPointF& point) const {
    if (point.y() < 0 || rowHeight() <= 0) return std::nullopt;
    const auto row = static_cast<std::size_t>(point.y() / rowHeight());
    if (row >= rows_.size()) return std::nullopt;
    return row;
}

std::optional<std::size_t> LibraryList::buttonAt(const QPointF& point) const {
    // Only the button's rounded square takes the pointer, not the corners of its frame.
    const auto row = rowAt(point);
    if (!row || !Shapes::continuousRect(buttonFrame(*row), 8).contains(point)) return std::nullopt;
    return row;
}

// False when the row is out of range or the menu did not open, and open_ is then left as it was.
bool LibraryList::openMenu(std::size_t row) {
    if (row >= rows_.size()) return false;
    const Row& shown = rows_[row];
    if (!SettingsMenuButton::openUnder(library_.menuEntries(shown.choice, shown.only), this, buttonFrame(row),
                                       settings_))
        return false;
    open_ = row;
    update();
    // The callback runs later, perhaps after the list has been destroyed, so it holds a guarded
    // pointer. It clears open_ whatever its index, since setChoices() may have moved the row
    // meanwhile.
    QPointer<LibraryList> held(this);
    SettingsMenuButton::watchUntilClosed(this, [held] {
        if (!held) return;
        held->open_.reset();
        held->update();
    });
    return true;
}

void LibraryList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double height = rowHeight();
    const QColor divider = Colours::divider.color();
    const QColor nameInk = Colours::gray12.color();
    const QColor placeInk = Colours::gray10.color();
    const QFontMetricsF nameMetrics(TextStyle::bodyEmphasis.font());
    const QFontMetricsF placeMetrics(TextStyle::callout.font());
    // Held at zero so that a very narrow list does not hand negative widths to the eliding and the
    // rectangles.
    const double textWidth = std::max(0.0, width() - kPadding * 2 - kButton - kGap);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const double top = height * double(i);
        // Rows wholly outside the area to repaint are passed over.
        if (top > event->rect().bottom() || top + height < event->rect().top()) continue;
        const Row& row = rows_[i];
        if (!row.first) painter.fillRect(QRectF(kPadding, top, std::max(0.0, width() - kPadding * 2), 1), divider);

        // The name, cut at the end to leave room for its badges.
        double badgesWidth = 0;
        for (const QString& badge : row.badges) badgesWidth += kGap + SettingsBadge::sizeFor(badge).width();
        // Badges keep their full width and the name gives way: with 200 for text and two badges of
        // 40, the badges take 2 x (8 + 40) = 96 and the name gets 104.
        const double nameRoom = std::max(0.0, textWidth - badgesWidth);
        const QString name = nameMetrics.elidedText(row.name, Qt::ElideRight, nameRoom);
        const double nameTop = top + kPadding;
        TextStyle::bodyEmphasis.draw(
            painter, QRectF(kPadding, nameTop, nameRoom + 1, TextStyle::bodyEmphasis.lineHeight), name, nameInk);
        // Starts from the width of the name as cut, so the badges follow the words and not the
        // edge of the column.
        double x = kPadding + nameMetrics.horizontalAdvance(name);
        for (const QString& badge : row.badges) {
            x += kGap;
            const QSizeF size = SettingsBadge::sizeFor(badge);
            const QRectF box(x, nameTop + (TextStyle::bodyEmphasis.lineHeight - size.height()) / 2, size.width(),
                             size.height());
            SettingsBadge::paint(painter, box, badge,
                                 badge == "Missing" ? SettingsBadge::Tone::danger : SettingsBadge::Tone::info);
            x += size.width();
        }
        // Where it lives, cut in the middle.
        const double placeTop = nameTop + TextStyle::bodyEmphasis.lineHeight + 2;
        TextStyle::callout.draw(painter, QRectF(kPadding, placeTop, textWidth + 1, TextStyle::callout.lineHeight),
                                placeMetrics.elidedText(row.place, Qt::ElideMiddle, textWidth), placeInk);

        // The "more" button: a ghost square, active while its menu is open; its hover fill eases in
        // and out, a press shows at once.
        const QRectF button = buttonFrame(i);
        // The pressed look needs the pointer to be still on the button: sliding off drops it and
        // coming back restores it, matching what mouseReleaseEvent() will accept.
        const bool pressed = pressed_ == i && hover_ == i;
        const bool active = open_ == i;
        using Kind = SettingsButton::Kind;
        paintEasedFill(painter, Shapes::continuousRect(button, 8),
                       SettingsButton::fill(Kind::ghost, false, false, active),
                       SettingsButton::fill(Kind::ghost, false, true, active),
                       pressed ? SettingsButton::fill(Kind::ghost, true, true, active) : nullptr, hoverLevel(i));
        Icon{IconDrawing::more(), 16, true}.paint(
            painter, QRectF(button.center().x() - 8, button.center().y() - 8, 16, 16), Colours::secondaryInk.color());
    }
}

void LibraryList::mouseMoveEvent(QMouseEvent* event) { setHover(buttonAt(event->position())); }

void LibraryList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Empty when the press misses every button, and the release then does nothing.
    pressed_ = buttonAt(event->position());
    update();
}

void LibraryList::mouseReleaseEvent(QMouseEvent* event) {
    // Copied before the reset, so the pressed look is gone by the time a menu opens and any
    // release ends the press.
    const auto pressed = pressed_;
    pressed_.reset();
    update();
    // Pressing one row's button and letting go on another's opens nothing; both ends have to be on
    // the same button.
    if (event->button() == Qt::LeftButton && pressed && buttonAt(event->position()) == pressed) openMenu(*pressed);
}

void LibraryList::leaveEvent(QEvent* event) {
    setHover(std::nullopt);
    QWidget::leaveEvent(event);
}

// One widget holds all rows, so the tip is chosen by position: the folder's path over a row, the
// action's label over its button, none below the last row. Returning true keeps the base class
// from handling the tip as well.
bool LibraryList::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto row = rowAt(help->pos());
        if (row && !buttonAt(help->pos()))
            QToolTip::showText(help->globalPos(), rows_[*row].path, this);
        else if (row)
            QToolTip::showText(help->globalPos(), actionsLabel(rows_[*row]), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace roza
