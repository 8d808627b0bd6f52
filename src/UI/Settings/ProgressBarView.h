#pragma once

// The settings' thin blue progress bar (the backup button's look), filled to a fraction it eases to.

#include "UI/Sidebar/BackupButton.h"

#include <QWidget>

namespace roza {

class ProgressBarView : public QWidget {
public:
    explicit ProgressBarView(QWidget* parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fraction_ = 0;
    BackupButton::BarEase ease_; // the fill eases to a new fraction over 0.14 s
};

} // namespace roza
