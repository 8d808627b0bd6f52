/*
 * Adopts the content widget and refits it to the band's width at each resize.
 */
#include "UI/Toolbar/PanelTopLine.h"

namespace roza {

PanelTopLine::PanelTopLine(QWidget* content, QWidget* parent) : WindowDragArea(parent), content_(content) {
    setObjectName("panelTopLine");
    // The content must not be null; as its parent, the band now deletes it.
    content_->setParent(this);
    setFixedHeight(int(bandHeight));
}

void PanelTopLine::resizeEvent(QResizeEvent* event) {
    WindowDragArea::resizeEvent(event);
    content_->setGeometry(0, int(contentTop), width(), int(contentHeight));
}

} // namespace roza
