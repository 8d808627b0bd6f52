#pragma once

// A tick box with its label: a 16-point box, then the label, wrapping. The whole row ticks and
// unticks with one click, after the toggle sound.

#include "kit/dialogs/BoolBinding.h"

#include <QWidget>

namespace roza {

class RozaTickBox : public QWidget {
    Q_OBJECT
public:
    RozaTickBox(BoolBinding isOn, QString label, QWidget* parent = nullptr);

    bool isOn() const { return isOn_.get(); }
    bool hovered() const { return hover_; }
    const QString& label() const { return label_; }
    void setLabel(const QString& label);
    // What a click does: the toggle sound, then the opposite value.
    void toggle();
    // The box inside the row.
    QRectF box() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    BoolBinding isOn_;
    QString label_;
    bool hover_ = false;
    bool pressed_ = false;
};

} // namespace roza
