#pragma once

// The dialog card: a rounded popover surface holding the title and its message, the caller's content
// (scrolling when the window is short) and the row of buttons, with an optional close mark. Its width
// follows its fit rule in the window room; its surface, shadow, fade and scale are drawn by its
// `CardEffect` (kit/KitOverlay.h).

#include "kit/DialogSession.h"
#include "kit/WindowFit.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace roza {

class DialogColumn;
class DialogText;
class FillButton;

// The close mark at the card's top-trailing corner: a 20-point box with the close glyph.
class DialogCloseMark : public QAbstractButton {
    Q_OBJECT
public:
    DialogCloseMark(std::function<void()> close, QWidget* parent = nullptr);
    bool hovered() const { return hover_; }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hover_ = false;
};

// The foot of the card: the buttons at the trailing end, 8 points apart, each as wide as its label.
// The buttons sit in the card itself so their focus rings are not cut by the row's frame.
class DialogButtonRow : public QWidget {
    Q_OBJECT
public:
    DialogButtonRow(std::shared_ptr<DialogSession> session, QWidget* card);
    const std::vector<FillButton*>& buttons() const { return buttons_; }
    // Which button wears the ring, from the session now.
    void refresh();
    // The row's buttons where it stands now.
    void place();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return 36; }
    QSize sizeHint() const override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::weak_ptr<DialogSession> session_;
    QWidget* card_;
    std::vector<FillButton*> buttons_;
};

class RozaDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double padding = 24;
    static constexpr double columnInset = 48;
    static constexpr double cornerRadius = 16;

    // `content` may be null (nothing between the header and the buttons); the card takes it.
    RozaDialog(QString title, std::optional<QString> message, WindowFit::Rule fit, bool showsClose,
               std::shared_ptr<DialogSession> session, QWidget* content, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    CardEffect* effect() const { return effect_; }
    DialogColumn* column() const { return column_; }
    DialogButtonRow* buttonRow() const { return row_; }
    DialogCloseMark* closeMark() const { return closeMark_; }
    QWidget* header() const { return header_; }
    // The card's width in the room it sees now.
    int cardWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Clicks on the card are the card's, never the veil's.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    WindowFit::Rule fit_;
    std::shared_ptr<DialogSession> session_;
    QWidget* header_ = nullptr;
    DialogColumn* column_ = nullptr;
    DialogButtonRow* row_ = nullptr;
    DialogCloseMark* closeMark_ = nullptr;
    CardEffect* effect_ = nullptr;
};

} // namespace roza
