#pragma once

// The kit sheet's shared pieces: the titled card every still is drawn in, the icon button that
// tooltip anchors and stills sit on, and the kit's own toast stack with the one way the sheet shows
// a toast on it.

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/Toasts.h"

#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

// A still's card: the title in the callout style over a card of exactly `size` on the card colour,
// cut to a rounded rectangle of radius 16 with a divider-coloured hairline inside its edge. The
// content lies from the card's top-left corner, its pieces placed by offsets in the card's points;
// what lies outside the card is cut off.
class StillFrame : public QWidget {
public:
    StillFrame(QString title, QSizeF size, QWidget* content, QWidget* parent = nullptr);

    // Where the card lies in the frame, and the content widget (placed at the card's origin).
    QRect cardRect() const;
    QWidget* content() const { return content_; }
    const QString& title() const { return title_; }

    static constexpr double cornerRadius = 16;
    static constexpr double spacing = 8;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QSizeF size_;
    QWidget* card_;
    QWidget* content_;
};

// An icon at 16 points with its shine, in gray 11, centred in a 36-point square on a rounded fill
// that lightens while the pointer is over it. It does nothing of its own: it is the surface a
// tooltip anchor or a tooltip still sits on.
class KitIconButton : public QWidget {
public:
    explicit KitIconButton(const IconDrawing& icon, QWidget* parent = nullptr);

    bool hover() const { return hover_; }
    static constexpr int side = 36;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    IconDrawing icon_;
    bool hover_ = false;
};

// A still's caption: one text in a type style and colour, on one line, as wide as it reads.
class KitCaption : public QWidget {
public:
    KitCaption(QString text, const TextStyle& style, const ColourToken& colour, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    const TextStyle& style_;
    const ColourToken& colour_;
};

// A still's labelled row: the caption in the callout style and the secondary text colour, and 8
// points under it the row's items side by side, centred on one line, `spacing` apart.
class KitLabelledRow : public QWidget {
public:
    KitLabelledRow(QString caption, std::vector<QWidget*> items, int spacing = 16, QWidget* parent = nullptr);
    const std::vector<QWidget*>& items() const { return items_; }
    QString caption() const;

private:
    KitCaption* caption_;
    std::vector<QWidget*> items_;
};

// A column of widgets, leading-aligned, `spacing` apart, inside `padding` on every side.
QWidget* kitColumn(std::vector<QWidget*> children, int spacing, int padding = 0);
// A still's two columns set into `still`: the pieces of `left` 8 apart and of `right` 12 apart, inside
// the kit's margins; the still `width` wide and at least `height` tall, growing past it rather than
// cutting its last piece off when details wrap onto more lines.
void layKitColumns(QWidget* still, std::vector<QWidget*> left, std::vector<QWidget*> right, int width, int height);
// Widgets side by side, centred on one line, `spacing` apart.
QWidget* kitRow(std::vector<QWidget*> children, int spacing);

namespace KitSection {

// The kit's own toast stack, made on first use and kept for the life of the process. Every toast the
// sheet shows goes here, never onto the main window's stack.
Toasts& toasts();

// Shows one kit toast on `stack` for `seconds`: at most three stand at once (the oldest leaves at
// once, without animation), the new one comes in with the show curve and its tone's sound, and
// leaves after its time unless the stack dropped it earlier. `action` runs from its button (nothing
// when none is given). Returns the toast's id.
std::string toast(Toasts& stack, const std::string& text, Toasts::Tone tone, std::optional<std::string> actionTitle,
                  Toasts::Action action, double seconds);

// One of the sheet's toast buttons and the toast it shows.
struct ToastButton {
    std::string title;
    std::string text;
    Toasts::Tone tone;
    std::optional<std::string> actionTitle;
    double seconds;
};
// The row of toast buttons, in order.
const std::vector<ToastButton>& toastButtons();
// What pressing one of them does: its toast on the kit's stack.
std::string press(const ToastButton& button, Toasts& stack = toasts());

} // namespace KitSection

} // namespace roza
