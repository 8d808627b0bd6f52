#pragma once

// What a screen reader is told of the keyboard while one of these lives: the element each focus
// event names, by its name and role, in order. The platform's accessibility is on for the time, as a
// reader turns it on, and the updates that pass the program's filters (desktop/AccessibleUpdates.h)
// come here instead of going to the platform; both are put back as they were at the end. One at a
// time, on the main thread; the program links Qt6::GuiPrivate.

#include "desktop/AccessibleUpdates.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QString>
#include <QtGui/private/qguiapplication_p.h>

#include <string>
#include <vector>

namespace roza::test {

class FocusHeard {
public:
    struct Told {
        QString name;
        QAccessible::Role role = QAccessible::NoRole;
    };

    FocusHeard() : wasActive_(QAccessible::isActive()) {
        listening() = this;
        AccessibleUpdates::listen(&FocusHeard::heard);
        if (QPlatformAccessibility* platform = accessibility()) platform->setActive(true);
    }
    ~FocusHeard() {
        if (QPlatformAccessibility* platform = accessibility()) platform->setActive(wasActive_);
        AccessibleUpdates::listen(nullptr);
        listening() = nullptr;
    }
    FocusHeard(const FocusHeard&) = delete;
    FocusHeard& operator=(const FocusHeard&) = delete;

    const std::vector<Told>& told() const { return told_; }
    // The name of the element the last focus event named; empty before any.
    std::string last() const { return told_.empty() ? std::string() : told_.back().name.toStdString(); }
    // The names told, in order, joined by " / " (for a failure's message).
    std::string all() const {
        std::string out;
        for (const Told& each : told_) out += (out.empty() ? "" : " / ") + each.name.toStdString();
        return out;
    }
    void clear() { told_.clear(); }

private:
    static QPlatformAccessibility* accessibility() {
        QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
        return integration ? integration->accessibility() : nullptr;
    }
    static FocusHeard*& listening() {
        static FocusHeard* one = nullptr;
        return one;
    }
    static void heard(QAccessibleEvent* event) {
        if (!listening() || event->type() != QAccessible::Focus) return;
        if (QAccessibleInterface* element = event->accessibleInterface())
            listening()->told_.push_back({element->text(QAccessible::Name), element->role()});
    }

    bool wasActive_;
    std::vector<Told> told_;
};

} // namespace roza::test
