#pragma once

// What the full viewer shows for a saved link: the bar across the top (Close, Back, Forward, the
// address bar and "Open in browser") and under it the page or the video. It starts its model when
// it first comes on screen and tears it down when it goes. An invisible key holder behind it takes
// the keyboard, so keys reach the link rather than the grid behind it. Main thread only.

#include "library/LibraryItem.h"

#include <QPointer>
#include <QWidget>

namespace roza {

class LinkBody;
class LinkHeader;
class LinkViewModel;

// Takes the keyboard one turn after it comes on screen; Escape there closes the link, and every
// other key stops there.
class KeyHome : public QWidget {
public:
    explicit KeyHome(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class LinkFullView : public QWidget {
public:
    explicit LinkFullView(LibraryItem item, QWidget* parent = nullptr);
    ~LinkFullView() override;

    LinkViewModel& model() const { return *model_; }
    LinkHeader* header() const { return header_; }
    LinkBody* body() const { return body_; }
    KeyHome* keyHome() const { return keyHome_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    LinkViewModel* model_;
    KeyHome* keyHome_;
    LinkHeader* header_;
    LinkBody* body_;
    bool started_ = false;
};

} // namespace roza
