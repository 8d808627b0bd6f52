#pragma once

// The settings' thin progress bar: the backup button's capsule, filled to a fraction it eases to over
// 0.14 s. Backups and sync fill it blue; a library job's row fills it grey.

#include "UI/Sidebar/BackupButton.h"

#include <QWidget>

namespace roza {

class ProgressBarView : public QWidget {
public:
    explicit ProgressBarView(QWidget* parent = nullptr);
    ProgressBarView(const ColourToken& fill, QWidget* parent);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const ColourToken& fill_;
    double fraction_ = 0;
    BackupButton::BarEase ease_; // the fill eases to a new fraction over 0.14 s
};

} // namespace roza
