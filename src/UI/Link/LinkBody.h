#pragma once

// What a saved link's full view shows under its bar: the page's web view in a holder, a thin
// loading line along its top and, when the page is stuck or refused, a short message with a way
// on in its place; for a video, the player in a 16:9 box on a dark backing, and under it the title,
// the description and the captions panel. Main thread only.

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;

namespace roza {

class LinkViewModel;
class VideoTalkView;
class WebPage;

// Shows the page's web view, which stays the page's: it is put in while shown and taken out again
// (never deleted) when the page is stuck or refused, when another view comes, and when the holder goes.
class PageHolder : public QWidget {
public:
    explicit PageHolder(double corner, QWidget* parent = nullptr);
    ~PageHolder() override;
    void show(QWidget* view);
    void clear();
    QWidget* shown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double corner_;
    QPointer<QWidget> shown_;
};

// The line along the page's top edge while it loads.
class LoadingBar : public QWidget {
public:
    explicit LoadingBar(WebPage& page, QWidget* parent = nullptr);
    // Where the line is heading: its share of the width and its opacity.
    std::pair<double, double> target() const { return {fraction_, opacity_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<WebPage> page_;
    double fraction_ = 1, opacity_ = 0;           // where the line is heading
    double shownFraction_ = 1, shownOpacity_ = 0; // where it is drawn now
    QVariantAnimation motion_;
};

// A button of the stuck and refused messages: its words on a capsule.
class StuckButton : public QAbstractButton {
    Q_OBJECT
public:
    StuckButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Only the capsule takes clicks and lights, not the corners outside it.
    bool hitButton(const QPoint& pos) const override;
    bool hovered() const { return hover_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool hover_ = false;
};

// A line saying why the page does not show, and its buttons.
class Stuck : public QWidget {
public:
    struct Button {
        QString title;
        std::function<void()> action;
    };
    Stuck(const QString& line, bool dark, std::vector<Button> buttons, QWidget* parent = nullptr);
    QString line() const;
    std::vector<StuckButton*> buttons() const;

private:
    QLabel* line_;
};

// The video's player box: a dark backing until the player is ready, the player page, and a dark
// stuck message when it is slow to load.
class PlayerBox : public QWidget {
public:
    PlayerBox(LinkViewModel& link, QWidget* parent = nullptr);
    PageHolder* holder() const { return holder_; }
    Stuck* stuck() const { return stuck_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    LinkViewModel& link_;
    PageHolder* holder_;
    Stuck* stuck_ = nullptr;
};

class LinkBody : public QWidget {
public:
    explicit LinkBody(LinkViewModel& link, QWidget* parent = nullptr);

    PageHolder* holder() const { return holder_; }
    LoadingBar* loadingBar() const { return loading_; }
    // The message shown in place of the page, when there is one.
    Stuck* stuck() const { return stuck_; }
    PlayerBox* playerBox() const { return player_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }
    VideoTalkView* talkView() const { return talkView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();

    LinkViewModel& link_;
    PageHolder* holder_ = nullptr;
    LoadingBar* loading_ = nullptr;
    Stuck* stuck_ = nullptr;
    int stuckPhase_ = -1; // the phase the message was made for
    PlayerBox* player_ = nullptr;
    QScrollArea* column_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    VideoTalkView* talkView_ = nullptr;
};

} // namespace roza
