#include "kit/OverlayStack.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace roza::OverlayStack {

namespace {
constexpr const char* levelProperty = "roza.overlayLevel";

// The region's layers in their stacking order now, bottom first, and whether they already stand in
// level order above every other child.
std::vector<QWidget*> layersOf(QWidget* region, bool& ordered) {
    std::vector<QWidget*> layers;
    ordered = true;
    int last = -1;
    for (QObject* child : region->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        const int level = levelOf(widget);
        if (level < 0) {
            if (!layers.empty()) ordered = false; // a plain child above a layer
            continue;
        }
        if (level < last) ordered = false;
        last = level;
        layers.push_back(widget);
    }
    return layers;
}

} // namespace

int levelOf(const QWidget* widget) {
    const QVariant level = widget ? widget->property(levelProperty) : QVariant();
    return level.isValid() ? level.toInt() : -1;
}

void place(QWidget* layer, QWidget* region, int level) {
    if (!layer || !region) return;
    if (layer->parentWidget() != region) layer->setParent(region);
    layer->setProperty(levelProperty, level);
    layer->raise(); // newest on top among its equals
    restack(region);
}

void show(QWidget* layer) {
    if (!layer) return;
    if (layer->isHidden()) {
        layer->raise(); // newest on top among its equals
        layer->show();
    }
    restack(layer->parentWidget());
}

void restack(QWidget* region) {
    if (!region) return;
    bool ordered = false;
    std::vector<QWidget*> layers = layersOf(region, ordered);
    if (ordered) return; // nothing to move, nothing to paint again
    // Raising the layers by level keeps the order among equals.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const QWidget* a, const QWidget* b) { return levelOf(a) < levelOf(b); });
    for (QWidget* widget : layers) widget->raise();
}

} // namespace roza::OverlayStack
