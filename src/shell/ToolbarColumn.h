#pragma once

// The window's middle column: the toolbar band over the page. The band lies above the page, so
// nothing the page shows or reaches under the band takes a press meant for the band's controls;
// what those controls do not take reaches the band, which drags the window. The band is as tall as
// the shell's toolbar (the whole column when that is shorter), the page has the rest. Each region
// lays its children out to its whole size.

#include <QWidget>

namespace roza {

class WindowDragArea;

class ToolbarColumn : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarColumn(QWidget* parent = nullptr);

    WindowDragArea* bar() const { return bar_; }
    QWidget* page() const { return page_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* page_;
    WindowDragArea* bar_;
};

} // namespace roza
