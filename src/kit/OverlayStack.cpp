#include "kit/OverlayStack.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace roza::OverlayStack {

namespace {
constexpr const char* levelProperty = "roza.overlayLevel";
}

int levelOf(const QWidget* widget) {
    const QVariant level = widget ? widget->property(levelProperty) : QVariant();
    return level.isValid() ? level.toInt() : -1;
}

void place(QWidget* layer, QWidget* window, int level) {
    if (!layer || !window) return;
    if (layer->parentWidget() != window) layer->setParent(window);
    layer->setProperty(levelProperty, level);
    layer->raise(); // newest on top among its equals
    restack(window);
}

void restack(QWidget* window) {
    if (!window) return;
    // The children in their stacking order, bottom first; raising the layers by level keeps that
    // order among equals.
    std::vector<QWidget*> layers;
    for (QObject* child : window->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && levelOf(widget) >= 0) layers.push_back(widget);
    std::stable_sort(layers.begin(), layers.end(),
                     [](const QWidget* a, const QWidget* b) { return levelOf(a) < levelOf(b); });
    for (QWidget* widget : layers) widget->raise();
}

} // namespace roza::OverlayStack
