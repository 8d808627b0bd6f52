#include "UI/Inspector/PanelScroll.h"

#include "base/Environment.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace roza {

PanelScroll::PanelScroll(QWidget* parent) : ThumbScroll(std::nullopt, parent) {
    setObjectName("panelScroll");
    // The keys reach the panel's fields and buttons through their own stops: the column itself is no
    // control, and would be a stop of nothing for a screen reader.
    setFocusPolicy(Qt::NoFocus);
}

void PanelScroll::setPanelShown(bool shown) {
    if (shown == panelShown_) return;
    panelShown_ = shown;
    if (!shown) scrollToAnchor(PanelScrollRules::Anchor::top);
}

std::optional<PanelScrollRules::Anchor> PanelScroll::snapshotAnchor() {
    const std::optional<std::string> value = Environment::value("ROZA_SNAPSHOT_PANEL");
    return PanelScrollRules::snapshotAnchor(value ? value->c_str() : nullptr);
}

void PanelScroll::scrollToAnchor(PanelScrollRules::Anchor anchor) {
    QScrollBar* bar = verticalScrollBar();
    switch (anchor) {
    case PanelScrollRules::Anchor::top:
        bar->setValue(bar->minimum());
        break;
    case PanelScrollRules::Anchor::centre:
        bar->setValue((bar->minimum() + bar->maximum()) / 2);
        break;
    case PanelScrollRules::Anchor::bottom:
        bar->setValue(bar->maximum());
        break;
    }
}

void PanelScroll::showEvent(QShowEvent* event) {
    ThumbScroll::showEvent(event);
    if (anchored_) return;
    anchored_ = true;
    const std::optional<PanelScrollRules::Anchor> anchor = snapshotAnchor();
    if (!anchor) return;
    QPointer<PanelScroll> self(this);
    QTimer::singleShot(0, this, [self, anchor] {
        if (self) self->scrollToAnchor(*anchor);
    });
    // The column fills in after it shows (the item, its comments): it stays at its anchor as it grows.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this, anchor] { scrollToAnchor(*anchor); });
}

} // namespace roza
