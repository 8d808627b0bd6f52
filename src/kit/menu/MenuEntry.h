#pragma once

// The plain values every drawn menu is described by: a row that can be run (`MenuItem`), one line of
// a card (`MenuEntry`) and the type-to-narrow of a long flyout (`MenuNarrowing`). Callers build them
// when a menu opens; the open level keeps them until its card closes. Main thread only.

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"

#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPainter;
class QRectF;
class QWidget;

namespace roza {

struct MenuEntry;
struct MenuNarrowing;

// A caller's own drawing inside a menu: a colour dot before a row's title, a badge at its end, or a
// whole custom entry. It paints into the box the row gives it; a custom entry that needs the pointer
// (a colour picker, a filter panel) makes a widget instead, which the card lays into its frame.
class MenuView {
public:
    virtual ~MenuView() = default;
    // The size it wants; a row's end view gets this width, and a custom entry this width as the
    // least its card hugs.
    virtual QSizeF idealSize() const = 0;
    // A custom entry's height when laid out `width` wide (its card's width less the margins): its
    // ideal height unless its words wrap.
    virtual double heightAt(double width) const {
        (void)width;
        return idealSize().height();
    }
    // Colours resolve in the appearance of the drawing scope (DrawingAppearance).
    virtual void paint(QPainter& painter, const QRectF& box) const = 0;
    // A live widget standing for the view, owned by `parent`; none draws `paint` instead.
    virtual QWidget* makeWidget(QWidget* parent) const {
        (void)parent;
        return nullptr;
    }
    // The words a screen reader reads for a custom entry's drawing (a status block); none for a
    // drawing that only decorates, or for a view with a widget, which speaks for itself.
    virtual QString spokenText() const { return {}; }
    // Whether those words are a heading (a status block over a card's rows), or plain words.
    virtual bool spokenAsHeading() const { return false; }
};

struct MenuItem {
    enum class Role { normal, destructive };

    QUuid id = freshId();
    QString title;
    std::optional<IconDrawing> icon;
    // Already in display form (MenuGeometry::shortcutText: "Ctrl+Shift+N"); MenuGeometry::deleteShortcut()
    // marks the row the Delete keys run.
    std::optional<QString> shortcut;
    Role role = Role::normal;
    bool isOn = false;
    bool isCurrent = false;
    bool isEnabled = true;
    std::vector<MenuEntry> children; // a flyout of these when not empty
    bool clickRuns = false;          // with children: a click or Return runs `action`
    std::function<void()> action = [] {};
    std::optional<QString> value;
    std::optional<ColourToken> valueColor;
    std::optional<QString> tooltip;
    std::shared_ptr<const MenuView> leading;
    std::shared_ptr<const MenuNarrowing> narrowing;
    std::shared_ptr<const MenuView> trailing;

    MenuItem() = default;
    // A row with only a title: enabled, normal, off, no children.
    explicit MenuItem(
        QString title, std::function<void()> action = [] {});

    bool hasChildren() const { return !children.empty(); }
    // A random id, never the same twice in the process: random bits drawn once and a count. A menu of
    // a thousand rows would otherwise wait on the system's random source a thousand times.
    static QUuid freshId();
    friend bool operator==(const MenuItem& a, const MenuItem& b) { return a.id == b.id; }
};

// Type-to-narrow of the flyout a row opens: the menu shows exactly the rows `rows` gives for the
// typed text, in its order.
struct MenuNarrowing {
    QString label; // the search field's words while nothing is typed ("Search boards")
    QString none;  // the note when nothing matches ("No matching boards")
    std::function<std::vector<MenuItem>(const QString& typed)> rows;
};

struct MenuEntry {
    enum class Case { item, heading, header, custom, search, note, separator };

    struct Heading {
        QString text;
    };
    struct Header {
        QString text;
        std::optional<QString> meta;
    };
    struct Custom {
        QString id;
        std::shared_ptr<const MenuView> view;
    };
    struct Search {
        QString text;
        QString label;
    };
    struct Note {
        QString text;
    };
    struct Separator {};

    std::variant<MenuItem, Heading, Header, Custom, Search, Note, Separator> value;

    MenuEntry(MenuItem item) : value(std::move(item)) {}
    static MenuEntry heading(QString text) { return MenuEntry(Heading{std::move(text)}); }
    static MenuEntry header(QString text, std::optional<QString> meta = std::nullopt) {
        return MenuEntry(Header{std::move(text), std::move(meta)});
    }
    static MenuEntry custom(QString id, std::shared_ptr<const MenuView> view) {
        return MenuEntry(Custom{std::move(id), std::move(view)});
    }
    static MenuEntry search(QString text, QString label) {
        return MenuEntry(Search{std::move(text), std::move(label)});
    }
    static MenuEntry note(QString text) { return MenuEntry(Note{std::move(text)}); }
    static MenuEntry separator() { return MenuEntry(Separator{}); }

    Case kind() const { return Case(value.index()); }
    // The row, when this entry is one.
    const MenuItem* item() const { return std::get_if<MenuItem>(&value); }
    MenuItem* item() { return std::get_if<MenuItem>(&value); }

    // Keeps a row's identity across rebuilds; a separator answers a fresh id every time.
    QString id() const;

private:
    template <class T> explicit MenuEntry(T payload) : value(std::move(payload)) {}
};

inline MenuItem::MenuItem(QString title, std::function<void()> action)
    : title(std::move(title)), action(std::move(action)) {}

} // namespace roza
