#pragma once

// The settings' list of libraries, one view that draws every row: the library's name with the badges
// that apply ("Main", "In use", "Missing"), a quiet line saying where its folder lives (the whole path
// as the tooltip), a rule above every row but the first, and the "more" button at the right that
// opens the library's actions menu under itself, drawn active while that menu is open (kept open
// through a new layout while its library is still listed), its hover fill easing over 0.08 s and only
// its rounded square taking the pointer. A list of
// hundreds of libraries stays one widget. A screen reader finds the list "Libraries", a list item per
// library (its name and badges, its place as description) and in each the button "Actions for <name>",
// whose press opens the menu.

#include "kit/Fade.h"
#include "UI/Settings/plain/LibraryJob.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace roza {

class LibrarySettingsState;
class SettingsModel;

class LibraryList : public QWidget {
public:
    // One row as drawn.
    struct Row {
        LibraryChoice choice;
        bool first = false;
        bool only = false;
        QString name;
        QStringList badges; // "Main", "In use", "Missing", in order
        QString place;
        QString path; // the tooltip: "~" for the home folder
    };
    static constexpr double kPadding = 16;
    static constexpr double kButton = 28;

    LibraryList(SettingsModel* settings, LibrarySettingsState& library, QWidget* parent = nullptr);

    // Lays the rows out again: libraries in a default place first, then the others.
    void setChoices(const std::vector<LibraryChoice>& choices, const std::set<std::string>& defaultPlaces);
    const std::vector<Row>& rows() const { return rows_; }
    double rowHeight() const;
    // The "more" button of a row, in the list's coordinates.
    QRectF buttonFrame(std::size_t row) const;
    // What pressing a row's button does; whether its menu is open afterwards.
    bool openMenu(std::size_t row);
    std::optional<std::size_t> openRow() const { return open_; }
    // How far a row's button's hover fill has come, 0 to 1.
    double hoverLevel(std::size_t row) const;
    // "Actions for <name>", the words a screen reader gives the button.
    static QString actionsLabel(const Row& row) { return "Actions for " + row.name; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    std::optional<std::size_t> buttonAt(const QPointF& point) const;
    std::optional<std::size_t> rowAt(const QPointF& point) const;
    void setHover(std::optional<std::size_t> row);
    WidgetFade& fadeOf(const std::string& path);

    QPointer<SettingsModel> settings_;
    LibrarySettingsState& library_;
    std::vector<Row> rows_;
    std::optional<std::size_t> hover_;
    std::optional<std::size_t> pressed_;
    std::optional<std::size_t> open_;
    // The buttons' hover fades, by their library's folder.
    std::map<std::string, std::unique_ptr<WidgetFade>> fades_;
};

} // namespace roza
