#pragma once

// The settings window's left column: the strip the window is dragged by, the profile line, the
// five tab rows under one soft highlight that slides after the pointer (never drawn over the chosen
// row, which shows its own fill), and the version foot with the update button.

#include "kit/design/Spring.h"
#include "UI/Settings/plain/GlideRows.h"
#include "UI/Settings/plain/SettingsTab.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QScrollArea;

namespace roza {

class SettingsModel;

// The coloured square of a tab's glyph: 24 × 24, corner 6.
void paintRailTile(QPainter& painter, const QRectF& rect, SettingsTab tab);

class RailTabRow : public QAbstractButton {
public:
    RailTabRow(SettingsTab tab, QWidget* parent = nullptr);
    SettingsTab tab() const { return tab_; }
    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override { return {184, 36}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SettingsTab tab_;
    bool chosen_ = false;
};

// The highlight that follows the pointer over a stack of rows: it shows on the row under the
// pointer as the pointer enters, glides from row to row as it moves (a jump under Reduce Motion),
// fades as it leaves, and is never drawn over the rows in `undrawn`. A click between rows goes to
// the row it rests on.
class SettingsGlide : public QWidget {
public:
    static constexpr double glideSeconds = 0.08;
    explicit SettingsGlide(std::function<void(const std::string&)> onGapTap, QWidget* parent = nullptr);

    void addRow(const std::string& id, QWidget* row);
    void setUndrawn(std::set<std::string> undrawn);
    // The pointer at a height in the glide's own coordinates, or gone.
    void pointerAt(double y);
    void pointerLeft();
    // A click on the glide outside any row.
    void gapTap();

    const std::optional<std::string>& lit() const { return lit_; }
    bool visible() const { return visible_; }
    // The highlight's frame and opacity now.
    QRectF highlightFrame() const;
    double highlightOpacity() const;
    std::vector<GlideRows::RowFrame> frames() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF frameOf(const std::string& id) const;
    void animate();

    std::function<void(const std::string&)> onGapTap_;
    std::vector<std::pair<std::string, QWidget*>> rows_;
    std::set<std::string> undrawn_;
    std::optional<std::string> lit_;
    bool visible_ = false;
    MotionValue top_, height_, shown_;
    QTimer tick_;
};

class SettingsRail : public QWidget {
public:
    explicit SettingsRail(SettingsModel& settings, QWidget* parent = nullptr);
    SettingsGlide* glide() const { return glide_; }
    // The strip across the rail's top that drags the window and holds its buttons.
    QWidget* strip() const { return strip_; }
    // The scroll view that holds the tab list.
    QScrollArea* tabList() const { return tabs_; }
    RailTabRow* row(SettingsTab tab) const;
    QString versionText() const;
    // The foot's cloud button, which checks for, downloads or installs updates.
    QAbstractButton* updateButton() const { return update_; }

private:
    void follow();

    SettingsModel& settings_;
    SettingsGlide* glide_ = nullptr;
    QWidget* strip_ = nullptr;
    QScrollArea* tabs_ = nullptr;
    std::vector<RailTabRow*> rows_;
    QAbstractButton* update_ = nullptr;
};

} // namespace roza
