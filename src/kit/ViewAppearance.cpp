/*
 * Keeps a view's forced appearance as a dynamic property on the widget and finds it by walking up
 * the parents, so the nearest forced one wins over those further out.
 */
#include "kit/ViewAppearance.h"

#include <QVariant>
#include <QWidget>

namespace roza::ViewAppearance {

namespace {

constexpr const char* kForced = "roza.appearance";

} // namespace

void force(QWidget& view, Appearance appearance) { view.setProperty(kForced, static_cast<int>(appearance)); }

Appearance of(const QWidget& view) {
    for (const QWidget* at = &view; at; at = at->parentWidget()) {
        const QVariant forced = at->property(kForced);
        if (forced.isValid()) return static_cast<Appearance>(forced.toInt());
    }
    return Appearances::current();
}

} // namespace roza::ViewAppearance
