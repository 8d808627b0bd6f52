#pragma once

// The bar across the top of a saved link's full view and its controls: round glyph buttons (Close,
// Back, Forward, Reload), the wide "Open in browser" button, and the address bar, whose field shows
// a short styled address at rest and the whole address, all selected, while it is edited. Main
// thread only.

#include "kit/design/IconDrawing.h"
#include "kit/Fade.h"
#include "UI/FullView/ViewerParts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QPainterPath;

namespace roza {

class LinkViewModel;
class TooltipAnchor;
class WebPage;

// The bar's small controls, apart from the grid's selection bar buttons of the same name.
namespace LinkBar {

// A bar button's glyph: 16 points with its shine, turned half a turn when asked, in the primary ink,
// fainter when disabled.
void paintBarIcon(QPainter& painter, const QRectF& frame, const IconDrawing& icon, bool turned, bool enabled);

// A button of the bar: its shape filled in the resting or lit colour (a clear one only under the
// pointer), scaled a little while pressed. The glyph or words are drawn by the kind of button.
class BarFillButton : public QAbstractButton {
public:
    enum class Shape { circle, capsule };
    BarFillButton(Shape shape, bool clear, QWidget* parent = nullptr);
    bool pointer() const { return pointer_; }
    // How far its fill has come to the lit look, 0 to 1.
    double litFraction() const { return lit_.value(); }
    // Sets or replaces the tooltip (none while still frames are drawn).
    void setTip(const QString& text, const QString& shortcut = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    virtual void paintLabel(QPainter& painter, const QRectF& bounds) = 0;

private:
    QPainterPath shapePath() const;
    // The pointer lights the button only over its shape, where a click takes it.
    void pointerAt(const QPointF& at);
    void followLit();

    Shape shape_;
    bool clear_;
    bool pointer_ = false;
    PressScale pressScale_;
    WidgetFade lit_;
    TooltipAnchor* tip_ = nullptr;
};

// A round glyph button, 32 points unless given another size.
class BarButton : public BarFillButton {
public:
    BarButton(const IconDrawing& icon, bool turned, const QString& label, int size = 32, bool clear = false,
              QWidget* parent = nullptr);

protected:
    void paintLabel(QPainter& painter, const QRectF& bounds) override;

private:
    IconDrawing icon_;
    bool turned_;
};

// The wide "Open in browser" button.
class OpenButton : public BarFillButton {
public:
    explicit OpenButton(QWidget* parent = nullptr);
    // The width it needs: its words in the body-emphasis face, its glyph and padding, whole points.
    static double width();
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& bounds) override;
};

} // namespace LinkBar

// The address field: a frameless line edit that paints the resting text itself (a green "https://",
// a small gap and the short address) and edits the whole address as plain text. Return submits,
// Escape gives up; either way, and on any loss of focus, it shows the resting text again.
class AddressField : public QLineEdit {
    Q_OBJECT
public:
    explicit AddressField(QWidget* parent = nullptr);
    // The address to edit and show; ignored while the field is being edited.
    void setAddress(const std::string& full);
    void setEditable(bool editable);
    bool editing() const { return editing_; }
    std::function<void(const std::string& typed)> submit;
    // Called when editing begins and ends.
    std::function<void(bool editing)> editingChanged;
    // Where the keyboard goes when editing ends.
    std::function<void()> giveUpFocus;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(bool submitting);

    std::string full_;
    bool editing_ = false;
    bool editable_ = true;
};

// The capsule with the globe, the address field and Reload. Live, it follows the page and loads
// what is typed; otherwise (a video through the player page) it shows the saved link, uneditable.
class AddressBar : public QWidget {
public:
    // Room left round the capsule for the focus ring.
    static constexpr int kRingRoom = 4;
    AddressBar(WebPage& page, std::string saved, bool live, std::function<void()> reload, QWidget* parent = nullptr);

    AddressField* field() const { return field_; }
    LinkBar::BarButton* reloadButton() const { return reload_; }
    // What the field shows: the page's address while live and known, else the saved link.
    std::string shown() const;
    bool lit() const;
    // How far the capsule's fill has come to the lit one, 0 to 1.
    double litFraction() const { return litFade_.value(); }
    void submit(const std::string& typed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The capsule inside the ring's room: what is drawn, and what the pointer lights.
    QPainterPath capsule() const;
    void pointerAt(const QPointF& at);
    void follow();
    void followLit();

    QPointer<WebPage> page_;
    std::string saved_;
    bool live_;
    bool hover_ = false;
    WidgetFade litFade_;
    AddressField* field_;
    LinkBar::BarButton* reload_;
    TooltipAnchor* tip_ = nullptr;
};

// The bar: Close, Back and Forward, the address bar (at most 300 points), and the open control at
// the far end, round when the bar is too narrow for the wide one.
class LinkHeader : public QWidget {
public:
    static constexpr int kHeight = 48;
    LinkHeader(LinkViewModel& link, std::function<void()> home, QWidget* parent = nullptr);

    bool narrow() const;
    LinkBar::BarButton* closeButton() const { return close_; }
    LinkBar::BarButton* backButton() const { return back_; }
    LinkBar::BarButton* forwardButton() const { return forward_; }
    AddressBar* addressBar() const { return address_; }
    LinkBar::OpenButton* openButton() const { return openWide_; }
    LinkBar::BarButton* roundOpenButton() const { return openRound_; }
    // The width the open control's choice was made at (0 before the first measure).
    double measuredWidth() const { return width_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();

    LinkViewModel& link_;
    double width_ = 0;
    LinkBar::BarButton* close_;
    LinkBar::BarButton* back_;
    LinkBar::BarButton* forward_;
    AddressBar* address_ = nullptr;
    LinkBar::OpenButton* openWide_ = nullptr;
    LinkBar::BarButton* openRound_ = nullptr;
};

} // namespace roza
