#include "kit/SnapshotShows.h"

#include "base/Environment.h"
#include "desktop/RunEnd.h"
#include "kit/menu/MenuPanel.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <cstdio>
#include <set>

namespace roza::SnapshotShows {

namespace {

using ShownEntries::Shown;

std::string roleWord(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
        return "button";
    case QAccessible::CheckBox:
        return "check";
    case QAccessible::RadioButton:
        return "radio";
    case QAccessible::MenuItem:
        return "menuitem";
    case QAccessible::PopupMenu:
        return "menu";
    case QAccessible::MenuBar:
        return "menubar";
    case QAccessible::PageTab:
        return "tab";
    case QAccessible::PageTabList:
        return "tabs";
    case QAccessible::EditableText:
        return "field";
    case QAccessible::StaticText:
        return "text";
    case QAccessible::Heading:
        return "heading";
    case QAccessible::Link:
        return "link";
    case QAccessible::Slider:
        return "slider";
    case QAccessible::ProgressBar:
        return "progress";
    case QAccessible::List:
        return "list";
    case QAccessible::ListItem:
        return "item";
    case QAccessible::Row:
        return "row";
    case QAccessible::Cell:
        return "cell";
    case QAccessible::Graphic:
        return "image";
    case QAccessible::Dialog:
        return "dialog";
    case QAccessible::AlertMessage:
        return "alert";
    case QAccessible::Window:
        return "window";
    case QAccessible::ToolBar:
        return "toolbar";
    case QAccessible::ComboBox:
        return "combo";
    case QAccessible::SpinBox:
        return "spin";
    case QAccessible::ScrollBar:
        return "scroll";
    case QAccessible::ToolTip:
        return "tooltip";
    case QAccessible::Notification:
        return "notice";
    case QAccessible::Grip:
        return "grip";
    case QAccessible::Pane:
        return "pane";
    case QAccessible::Grouping:
        return "group";
    case QAccessible::Table:
        return "table";
    case QAccessible::Canvas:
        return "canvas";
    case QAccessible::Tree:
        return "tree";
    case QAccessible::TreeItem:
        return "node";
    case QAccessible::Document:
    case QAccessible::WebDocument:
        return "document";
    case QAccessible::Paragraph:
        return "paragraph";
    case QAccessible::Separator:
        return "separator";
    case QAccessible::Client:
        return "client";
    case QAccessible::StatusBar:
        return "statusbar";
    default: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "role-%x", unsigned(role));
        return hex;
    }
    }
}

class Walk {
public:
    explicit Walk(QWidget* view) : view_(view), area_(view->mapToGlobal(QPoint()), view->size()) {}

    void from(QAccessibleInterface* element, int depth = 0) {
        if (!element || !element->isValid() || depth > 60 || !visited_.insert(element).second) return;
        if (!showing(element)) return; // nor do its parts
        out.push_back({roleWord(element->role()), element->text(QAccessible::Name).toStdString(),
                       element->text(QAccessible::Value).toStdString()});
        for (int i = 0; i < element->childCount(); ++i) from(element->child(i), depth + 1);
    }

    std::vector<Shown> out;

private:
    // Shown within the view: a widget's element while the widget shows within the view, a drawn
    // part while its widget's element says it shows (a view drawn off the screen is never visible
    // itself, so there its parts count as its widgets do); and where an element has a frame, that
    // frame meets the view's.
    bool showing(QAccessibleInterface* element) const {
        if (auto* widget = qobject_cast<QWidget*>(element->object())) {
            if (widget == view_) return true;
            if (!view_->isAncestorOf(widget)) return !element->state().invisible && meets(element->rect());
            // Framed as laid out: the element of a widget not on the screen has no frame.
            return widget->isVisibleTo(view_) &&
                   meets(QRect(widget->mapTo(view_, QPoint()) + area_.topLeft(), widget->size()));
        }
        if (view_->isVisible() && element->state().invisible) return false;
        return meets(element->rect());
    }
    bool meets(const QRect& frame) const { return frame.isEmpty() || frame.intersects(area_); }

    QWidget* view_;
    QRect area_;
    std::set<QAccessibleInterface*> visited_;
};

struct Run {
    std::vector<ShownEntries::Wanted> wanted;
    std::vector<Shown> held;
    std::set<std::string> told; // what `held` holds, each once: a film looks at the same window each frame
    bool looked = false;
};

Run& run() {
    static Run shared;
    return shared;
}

void printVerdict() {
    for (const std::string& line : ShownEntries::verdict(run().wanted, run().held)) RunEnd::say("[shows] " + line);
}

} // namespace

std::vector<Shown> walk(QWidget* view) {
    if (!view) return {};
    Walk walk(view);
    walk.from(QAccessible::queryAccessibleInterface(view));
    // A widget the tree reaches by no element of its parents still shows what it shows.
    for (QWidget* widget : view->findChildren<QWidget*>())
        if (!widget->isWindow() && widget->isVisibleTo(view)) walk.from(QAccessible::queryAccessibleInterface(widget));
    return std::move(walk.out);
}

void look(QWidget* pictured) {
    const auto list = Environment::value("ROZA_SNAPSHOT_SHOWS");
    if (!list || !pictured) return;
    Run& shared = run();
    if (!shared.looked) {
        shared.looked = true;
        shared.wanted = ShownEntries::parse(*list);
        if (auto* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, &printVerdict);
    }
    std::vector<Shown> shown = walk(pictured);
    // A menu card's picture is its panel's; what a reader finds of it is the card's area over it.
    if (auto* panel = dynamic_cast<MenuPanel*>(pictured); panel && panel->area())
        for (Shown& element : walk(panel->area())) shown.push_back(std::move(element));
    for (Shown& element : shown)
        if (shared.told.insert(ShownEntries::describe(element)).second) shared.held.push_back(std::move(element));
}

void lookAt(const QRect& area) {
    if (!Environment::value("ROZA_SNAPSHOT_SHOWS")) return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->geometry().intersects(area)) look(window);
}

} // namespace roza::SnapshotShows
