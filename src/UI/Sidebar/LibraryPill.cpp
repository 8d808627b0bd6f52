#include "UI/Sidebar/LibraryPill.h"

#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/FocusStop.h"
#include "library/FolderPresence.h"
#include "model/AppModel.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/plain/LibraryChoices.h"
#include "UI/Sidebar/SidebarState.h"

#include <QMouseEvent>
#include <QPainter>

namespace roza {

LibraryPill::LibraryPill(SidebarState& state, QWidget* parent)
    : QWidget(parent), state_(state), hoverFade_(this), openFade_(this, state.libraryMenuOpen() ? 1 : 0) {
    setObjectName("libraryPill");
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(int(kWidth), int(kHeight));
    setAccessibleDescription(QStringLiteral("Switch library"));
    stop_ = FocusStop::attach(this, {"sidebar.library", KeyFocus::Area::sidebarFoot, KeyFocus::Kind::press([this] {
                                         LibrarySwitcher::openMenuFromKeys(state_, frameInWindow());
                                     }),
                                     FocusRingShape::capsule(), true, false});
    connect(&state_, &SidebarState::changed, this, [this] {
        followModel();
        refresh();
    });
    // An answer that comes while the menu is open changes its rows at once.
    presenceEar_ = FolderPresence::shared().observe([pill = QPointer<LibraryPill>(this)] {
        if (pill) LibrarySwitcher::rebuildOpenMenu(pill->state_, pill->frameInWindow());
    });
    ScreenSpots::mark(this, "library-pill");
    followModel();
    refresh();
}

LibraryPill::~LibraryPill() { FolderPresence::shared().unobserve(presenceEar_); }

void LibraryPill::followModel() {
    AppModel* model = state_.model();
    if (model == asked_) return;
    asked_ = model;
    if (!model) return;
    // The folders are asked about before the menu is first built, and again after every switch (the
    // list changes with the library).
    LibrarySwitcher::askPresence(*model);
    connect(model, &AppModel::switched, this, [this] {
        if (AppModel* now = state_.model()) LibrarySwitcher::askPresence(*now);
    });
}

QString LibraryPill::accessibleNameFor(const SidebarState& state) {
    const AppModel* model = state.model();
    if (!model || !model->library()) return QStringLiteral("Library");
    return QString::fromStdString(model->library()->name);
}

void LibraryPill::refresh() {
    setAccessibleName(accessibleNameFor(state_));
    // No ring around the pill while its menu is open.
    if (stop_) stop_->setHidden(state_.libraryMenuOpen());
    openFade_.setLit(state_.libraryMenuOpen());
    update();
}

void LibraryPill::paintSurface(QPainter& painter, const QRectF& rect, bool pressed, double open, double hovering) {
    using S = LibraryChoices::PillSurface;
    const InsettableShape capsule = InsettableShape::capsule();
    // A press shows at once, and only while no part of the open look shows.
    if (LibraryChoices::pillSurface(pressed, open > 0, false) == S::pressed)
        return DesignSystem::raisedFace(painter, rect, capsule, true, RaisedState::pressed);
    // An open menu shows the rest surface: the hover look shows only as far as the open one does not.
    const double hover = hovering * (1 - open);
    if (hover <= 0) return DesignSystem::raisedFace(painter, rect, capsule, true, RaisedState::rest);
    if (hover >= 1) return DesignSystem::raisedFace(painter, rect, capsule, true, RaisedState::hover);
    const auto [restEdge, restFace] = DesignSystem::raisedFaceColours(true, RaisedState::rest);
    const auto [hoverEdge, hoverFace] = DesignSystem::raisedFaceColours(true, RaisedState::hover);
    DesignSystem::raisedFace(painter, rect, capsule, mixed(*restEdge, *hoverEdge, hover).color(),
                             mixed(*restFace, *hoverFace, hover).color());
}

void LibraryPill::paintFace(QPainter& painter, const QRectF& rect, double open) {
    const double left = rect.center().x() - (16 + 2 + 18) / 2.0;
    const QRectF library(left, rect.center().y() - 8, 16, 16);
    const QRectF arrow(left + 18, rect.center().y() - 9, 18, 18);
    Icon{IconDrawing::navLibrary(), 16, true}.paint(painter, library,
                                                    mixed(Colours::secondaryInk, Colours::primaryInk, open).color());
    // The arrow turns from down to up by fading one drawing into the other.
    const auto paintArrow = [&](const IconDrawing& drawing, double opacity) {
        if (opacity <= 0) return;
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        Icon{drawing, 18, true}.paint(painter, arrow, Colours::mutedInk.color());
        painter.restore();
    };
    paintArrow(IconDrawing::libraryArrow(), 1 - open);
    paintArrow(IconDrawing::libraryArrowOpen(), open);
}

void LibraryPill::paintEvent(QPaintEvent*) {
    // The window's library can change under the pill; its name follows at the next paint.
    if (const QString name = accessibleNameFor(state_); name != accessibleName()) setAccessibleName(name);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurface(painter, QRectF(rect()), pressed_, openFade_.value(), hoverFade_.value());
    paintFace(painter, QRectF(rect()), openFade_.value());
}

void LibraryPill::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    hoverFade_.setLit(true);
    // The list may have changed since the last look (a library added in Settings): the pointer on its
    // way to a click gives the cache a head start.
    if (AppModel* model = state_.model()) LibrarySwitcher::askPresence(*model);
    update();
}

void LibraryPill::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    hoverFade_.setLit(false);
    update();
}

bool LibraryPill::hits(QPointF point) const { return Shapes::continuousRect(QRectF(rect()), 999).contains(point); }

void LibraryPill::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hits(event->position())) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
}

void LibraryPill::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const bool was = pressed_;
    pressed_ = false;
    update();
    if (was && hits(event->position())) LibrarySwitcher::openMenu(state_, frameInWindow());
}

QRectF LibraryPill::frameInWindow() const { return QRectF(QPointF(mapTo(window(), QPoint(0, 0))), QSizeF(size())); }

} // namespace roza
