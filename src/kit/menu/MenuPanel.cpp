#include "kit/menu/MenuPanel.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/dialogs/AttachedOutline.h"
#include "kit/Discard.h"
#include "kit/Kit.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/menu/MenuRows.h"
#include "kit/OverlayStack.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// A floating panel that is a window of its own: its menus get windows of their own over it.
bool floats(QWidget* window) {
    const auto* panel = dynamic_cast<OverlayPanel*>(window);
    return panel && panel->isWindow();
}

} // namespace

MenuPanel::MenuPanel(std::shared_ptr<MenuLevel> level, QWidget* window)
    : QWidget(window), level_(std::move(level)), window_(window), ticker_(new QTimer(this)) {
    if (floats(window)) {
        own_ = new OverlayPanel(QSize(1, 1));
        own_->setObjectName("menu-window");
        own_->takeMouse(true);
        setParent(own_);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents); // the controller's filter handles the pointer
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName("menu-card");
    level_->panel = this;
    seenNarrowings_ = level_->narrowings();
    ticker_->setInterval(16);
    connect(ticker_, &QTimer::timeout, this, &MenuPanel::tick);
    connect(level_.get(), &MenuLevel::changed, this, &MenuPanel::levelChanged);
    if (window && !own_) OverlayStack::place(this, window, OverlayStack::Level::menus);
    // Over the card alone, not its shadow's room: the card's element and the parent of its custom
    // entries' widgets, which take the pointer there.
    QWidget* surface = this->surface();
    area_ = new QWidget(surface ? surface : this);
    area_->setObjectName("menu-card-area");
    area_->setAttribute(Qt::WA_NoSystemBackground);
    area_->setFocusPolicy(Qt::NoFocus);
    area_->setContextMenuPolicy(Qt::PreventContextMenu);
    area_->hide();
    if (window && !own_) OverlayStack::place(area_, window, OverlayStack::Level::menus);
    // The card holds the keys and the pointer while it is open: to a reader, a modal menu.
    PaintedParts::expose(
        area_, QAccessible::PopupMenu, QString(), [this] { return accessibleParts(); }, true);
    AccessibleRole::hide(this);
}

std::vector<PaintedPart> MenuPanel::accessibleParts() const {
    std::vector<PaintedPart> parts =
        area_ ? partsOf(*level_, QPointF(area_->mapFromGlobal(QPoint()))) : std::vector<PaintedPart>{};
    const std::vector<MenuEntry>& entries = level_->entries();
    for (PaintedPart& part : parts) {
        if (part.role != QAccessible::MenuItem) continue;
        for (int row = 0; row < int(entries.size()); ++row)
            if (entries[std::size_t(row)].id().toStdString() == part.id)
                // A screen reader's press runs the row as the keys do: a flyout opens with its first row
                // lit and the keys in it.
                part.press = [level = std::weak_ptr<MenuLevel>(level_), row] {
                    if (const auto held = level.lock()) MenuController::shared().activate(*held, row, true);
                };
    }
    return parts;
}

std::vector<PaintedPart> MenuPanel::partsOf(const MenuLevel& level, QPointF shift) {
    std::vector<PaintedPart> parts;
    const std::vector<MenuEntry>& entries = level.entries();
    for (int index = 0; index < int(entries.size()); ++index) {
        const MenuEntry& entry = entries[std::size_t(index)];
        PaintedPart part;
        part.id = entry.id().toStdString();
        part.frame = level.rowFrame(index).translated(shift);
        if (const MenuItem* item = entry.item()) {
            part.name = item->title;
            part.value = item->isOn ? QStringLiteral("Ticked") : item->value.value_or(QString());
            part.role = QAccessible::MenuItem;
            part.enabled = item->isEnabled;
            part.selected = item->isCurrent;
            part.focused = level.lit() == index;
        } else if (const auto* heading = std::get_if<MenuEntry::Heading>(&entry.value)) {
            part.name = heading->text;
            part.role = QAccessible::Heading;
        } else if (const auto* header = std::get_if<MenuEntry::Header>(&entry.value)) {
            part.name = header->meta ? header->text + QStringLiteral(", ") + *header->meta : header->text;
            part.role = QAccessible::Heading;
        } else if (const auto* search = std::get_if<MenuEntry::Search>(&entry.value)) {
            part.name = search->label;
            part.value = search->text;
            part.role = QAccessible::EditableText;
        } else if (const auto* note = std::get_if<MenuEntry::Note>(&entry.value)) {
            part.name = note->text;
            part.role = QAccessible::StaticText;
        } else if (const auto* custom = std::get_if<MenuEntry::Custom>(&entry.value);
                   custom && custom->view && !custom->view->spokenText().isEmpty()) {
            part.name = custom->view->spokenText();
            part.role = custom->view->spokenAsHeading() ? QAccessible::Heading : QAccessible::StaticText;
        } else {
            continue; // a separator, a custom entry's widget (read for itself, in the card) or a silent drawing
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

MenuPanel::~MenuPanel() {
    // Later: a click in a custom entry's widget may have closed the menu.
    discardWidget(nullptr, area_);
    if (own_) own_->deleteLater(); // once this panel, its child, has left it
}

QWidget* MenuPanel::surface() const { return own_ ? static_cast<QWidget*>(own_.data()) : window_.data(); }

void MenuPanel::place() {
    if (!window_) return;
    const QRectF card = level_->cardFrame;
    const QPointF topLeft = card.topLeft() - QPointF(margin, margin);
    const QPoint global(int(std::floor(topLeft.x())), int(std::floor(topLeft.y())));
    offset_ = QPointF(margin, margin) + (topLeft - QPointF(global));
    const QSize size(int(std::ceil(card.width() + offset_.x() + margin)),
                     int(std::ceil(card.height() + offset_.y() + margin)));
    const QRect area = QRectF(offset_, card.size()).toAlignedRect();
    if (own_) {
        own_->setFixedSize(size);
        own_->move(global);
        setGeometry(QRect(QPoint(), size));
        show();
        area_->setGeometry(area);
        area_->show();
        area_->raise(); // over the panel drawing it, in the card's own window
        own_->show();   // mapped after the panel it belongs to, so over it
        own_->takeMouseOnly(area);
    } else {
        const QPoint at = window_->mapFromGlobal(global);
        setGeometry(QRect(at, size));
        OverlayStack::show(this);
        area_->setGeometry(area.translated(at));
        OverlayStack::show(area_);
    }
    placeCustoms();
    update();
}

void MenuPanel::orderOut() {
    ticker_->stop();
    if (own_)
        own_->hide(); // unmapped: it leaves nothing on the screen
    else
        hide();
    if (area_) area_->hide();
}

void MenuPanel::scrollBy(double dy) {
    if (!level_->scrolls()) return;
    const double limit = level_->layout().height - level_->cardFrame.height();
    level_->scrollOffset = std::clamp(level_->scrollOffset + dy, 0.0, std::max(0.0, limit));
    placeCustoms();
    update();
}

double MenuPanel::scaleAt(const MenuLevel& level, double now) {
    if (level.tab || IllustrationView::reduceMotion()) return 1;
    return 0.96 + 0.04 * std::clamp(level.shownProgressAt(now), 0.0, 1.0);
}

double MenuPanel::opacityAt(const MenuLevel& level, double now) {
    if (level.tab && !IllustrationView::reduceMotion()) return 1;
    return std::clamp(level.shownProgressAt(now), 0.0, 1.0);
}

double MenuPanel::unrolledAt(const MenuLevel& level, double now) {
    if (!level.tab || IllustrationView::reduceMotion()) return 1;
    return std::clamp(level.shownProgressAt(now), 0.0, 1.0);
}

void MenuPanel::levelChanged() {
    MenuLevel& level = *level_;
    if (level.narrowings() != seenNarrowings_) {
        seenNarrowings_ = level.narrowings();
        level.scrollOffset = 0;
        for (auto& [index, widget] : customs_) discardWidget(nullptr, widget);
        customs_.clear();
        place();
    }
    if (level.scrollTarget() != seenScrollTarget_) {
        seenScrollTarget_ = level.scrollTarget();
        const int row = seenScrollTarget_.value_or(-1);
        if (row >= 0 && row < int(level.layout().frames.size()) && level.scrolls()) {
            // The least movement that brings the row into view.
            const QRectF frame = level.layout().frames[std::size_t(row)];
            level.scrollOffset =
                MenuGeometry::scrolledToShow(level.scrollOffset, level.cardFrame.height(), frame.top(), frame.bottom());
            placeCustoms();
        }
    }
    if (level.lit() != seenLit_) {
        seenLit_ = level.lit();
        // The lit row is where the keys act, as a menu of the desktop's moves its focus from row to row.
        if (seenLit_ && !level.closing() && *seenLit_ >= 0 && *seenLit_ < int(level.entries().size()))
            PaintedParts::tellFocus(area_, level.entries()[std::size_t(*seenLit_)].id().toStdString());
    }
    // A closing card lets the pointer through at once.
    if (area_) area_->setAttribute(Qt::WA_TransparentForMouseEvents, level.closing());
    if (!ticker_->isActive()) ticker_->start();
    update();
}

void MenuPanel::tick() {
    const double now = FrameClock::now();
    update();
    if (!level_->pillMoving(now) && !level_->shownMoving(now)) ticker_->stop();
}

std::vector<QWidget*> MenuPanel::customWidgets() const {
    std::vector<QWidget*> widgets;
    for (const auto& [index, widget] : customs_)
        if (widget) widgets.push_back(widget);
    return widgets;
}

void MenuPanel::placeCustoms() {
    QWidget* surface = area_.data();
    if (!surface) return;
    const MenuLevel& level = *level_;
    for (int i = 0; i < int(level.entries().size()); ++i) {
        const auto* custom = std::get_if<MenuEntry::Custom>(&level.entries()[std::size_t(i)].value);
        if (!custom || !custom->view) continue;
        auto found = std::find_if(customs_.begin(), customs_.end(), [i](const auto& pair) { return pair.first == i; });
        QWidget* widget = nullptr;
        if (found != customs_.end()) {
            widget = found->second;
        } else {
            widget = custom->view->makeWidget(surface);
            if (!widget) continue;
            customs_.emplace_back(i, widget);
        }
        if (!widget) continue;
        const QRectF frame = level.rowFrame(i);
        widget->setGeometry(QRect(surface->mapFromGlobal(frame.topLeft().toPoint()), frame.size().toSize()));
        widget->setVisible(frame.top() >= level.cardFrame.top() - 0.5 &&
                           frame.bottom() <= level.cardFrame.bottom() + 0.5);
    }
}

void MenuPanel::paintCard(QPainter& painter, const MenuLevel& level, QPointF topLeft, double now,
                          const DesignSystem::GlassBackdrop& backdrop) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(topLeft, level.cardFrame.size());
    painter.setOpacity(painter.opacity() * opacityAt(level, now));
    const double scale = scaleAt(level, now);
    if (scale != 1) {
        const QPointF anchor(card.x() + level.origin.x() * card.width(), card.y() + level.origin.y() * card.height());
        painter.translate(anchor);
        painter.scale(scale, scale);
        painter.translate(-anchor);
    }

    // A joined card unrolls out of its button: only the part of it shown so far is drawn.
    const double unrolled = unrolledAt(level, now);
    QRectF visibleCard = card;
    visibleCard.setHeight(card.height() * unrolled);

    auto content = [&](QPainter& p) {
        p.save();
        p.setClipPath(Shapes::continuousRect(visibleCard, MenuGeometry::cardCorner));
        p.setOpacity(p.opacity() * unrolled);
        p.translate(card.x(), card.y() - level.scrollOffset);
        // The pill behind the lit row.
        const double pillOpacity = level.pillOpacityAt(now);
        if (pillOpacity > 0) {
            const QPainterPath pill = Shapes::continuousRect(level.pillFrameAt(now), MenuGeometry::pillCorner);
            const ColourToken colour = level.pillTintAt(now);
            p.save();
            p.setOpacity(p.opacity() * pillOpacity);
            p.fillPath(pill, colour.color());
            p.restore();
        }
        const auto& frames = level.layout().frames;
        for (int i = 0; i < int(level.entries().size()); ++i) {
            const QRectF frame = i < int(frames.size()) ? frames[std::size_t(i)] : QRectF();
            if (frame.height() <= 0) continue;
            const bool lit = level.pillVisible() && level.lit() == i;
            const bool open = level.openChild() == i;
            MenuEntryView::paint(p, level.entries()[std::size_t(i)], frame, lit, open);
        }
        p.restore();
    };
    if (level.tab) {
        // Joined to its button: the body and its neck drawn as one piece, the rows clipped to its inside.
        const QRectF tab = *level.tab;
        const AttachedOutline outline{card.width(),
                                      visibleCard.height(),
                                      tab.left() - level.cardFrame.left(),
                                      tab.right() - level.cardFrame.left(),
                                      level.cardFrame.top() - tab.bottom() + 3,
                                      MenuGeometry::cardCorner};
        painter.save();
        // Closing, the backdrop fades over its last 12 points.
        if (level.closing()) painter.setOpacity(painter.opacity() * std::min(1.0, visibleCard.height() / 12));
        std::weak_ptr<const MenuLevel> weak = level.weak_from_this();
        AttachedCardBackdrop joined(outline, margin, [weak] {
            if (auto live = std::const_pointer_cast<MenuLevel>(weak.lock())) live->markDrawn();
        });
        joined.placeAt(QPointF(margin, margin));
        const QPointF shift = card.topLeft() - QPointF(margin, margin);
        painter.translate(shift);
        joined.render(&painter, joined.pos(), QRegion(), QWidget::DrawChildren);
        painter.restore();
        content(painter);
    } else if (visibleCard.height() > 0.5) {
        DesignSystem::glassSurface(painter, visibleCard, ShadowStyle::menu(), true, Colours::menuCard,
                                   MenuGeometry::cardCorner, backdrop, content);
    }

    painter.restore();
}

DesignSystem::GlassBackdrop MenuPanel::backdrop() const {
    if (!window_) return {};
    // Where the card lies over the window, whether its layer is in that window or in one of its own.
    const QRectF rect(QPointF(window_->mapFromGlobal(mapToGlobal(offset_))), level_->cardFrame.size());
    return {window_, rect, blurred_.rect == rect ? blurred_.image : QImage()};
}

void MenuPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const MenuLevel& level = *level_;
    DesignSystem::GlassBackdrop under = backdrop();
    const Appearance appearance = Appearances::current();
    if (under.source && !DesignSystem::readSnapshotFlag() &&
        (under.blurred.isNull() || blurred_.appearance != appearance)) {
        // A blur of 15 points keeps no detail a point apart: one pixel a point is enough.
        blurred_ = {under.rectInSource, appearance, FrostBackdrop::blurredContent(under.source, under.rectInSource, 1)};
        under.blurred = blurred_.image;
    }
    paintCard(painter, level, offset_, FrameClock::now(), under);
}

} // namespace roza
