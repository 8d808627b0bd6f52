#include "desktop/DesktopSettings.h"

#include "desktop/ChildWatch.h"

#include <QCoreApplication>
#include <QDBusMessage>

namespace roza::DesktopSettings {

namespace {

// Long enough for a portal that is up, short enough that the window does not wait on one that is not.
constexpr int kWaitMs = 500;
// A silent portal is asked again at once, aside, then once a minute, each time waiting a minute.
constexpr DesktopBus::Silence::Timing kAskAgain{0, 60, 60000};

QDBusMessage readCall(const QString& space, const QString& key) {
    return DesktopBus::methodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "Read", {space, key});
}

// The setting in a reply (wrapped in one or two variants), or nothing.
std::optional<QVariant> settingIn(const QDBusMessage& answer) {
    if (DesktopBus::heard(answer) != DesktopBus::Heard::reply || answer.arguments().isEmpty()) return std::nullopt;
    return DesktopBus::unwrapped(answer.arguments().first());
}

} // namespace

Portal::Portal(QDBusConnection bus, DesktopBus::After after)
    : bus_(std::move(bus)),
      silence_(std::make_unique<DesktopBus::Silence>(bus_, readCall("org.freedesktop.appearance", "color-scheme"),
                                                     kAskAgain, std::move(after))),
      heard_(std::make_unique<QObject>()) {}

Portal::~Portal() = default;

std::optional<QVariant> Portal::read(const QString& space, const QString& key) {
    if (!bus_.isConnected() || silence_->silent()) return std::nullopt;
    const QDBusMessage answer = DesktopBus::callWithin(bus_, readCall(space, key), kWaitMs);
    silence_->note(answer);
    return settingIn(answer);
}

void Portal::readAside(const QString& space, const QString& key, QObject* context,
                       std::function<void(std::optional<QVariant>)> answered) {
    if (!bus_.isConnected()) {
        answered(std::nullopt);
        return;
    }
    DesktopBus::callAside(
        bus_, readCall(space, key), kAskAgain.patienceMs, context,
        [answered = std::move(answered)](const QDBusMessage& answer) { answered(settingIn(answer)); });
}

Portal& session() {
    static Portal* const portal = new Portal(QDBusConnection::sessionBus());
    return *portal;
}

std::optional<QVariant> read(const QString& space, const QString& key) { return session().read(space, key); }

namespace {

constexpr char kWindowSpace[] = "org.gnome.desktop.wm.preferences";

std::optional<std::string> textIn(const std::optional<QVariant>& value) {
    if (!value || value->userType() != QMetaType::QString) return std::nullopt;
    return value->toString().toStdString();
}

} // namespace

void Portal::readTitleBarsAhead() {
    askDoubleClick();
    readAside(kWindowSpace, "button-layout", heard_.get(), [this](std::optional<QVariant> value) {
        if (std::optional<std::string> layout = textIn(value))
            buttonLayout_ = std::move(layout);
        else
            askGsettingsForButtonLayout();
    });
}

std::optional<std::string> Portal::titleBarDoubleClick() {
    // Asked again for the next double-click, so a change in the desktop's settings holds then.
    askDoubleClick();
    return doubleClick_;
}

void Portal::askDoubleClick() {
    readAside(kWindowSpace, "action-double-click-titlebar", heard_.get(), [this](std::optional<QVariant> value) {
        // Only an answer changes what is kept: a read that went unanswered says nothing.
        if (std::optional<std::string> action = textIn(value)) doubleClick_ = std::move(action);
    });
}

// Without a portal, gsettings reads the same key, printed as a quoted text ('appmenu:close'); it is
// left to run on its own, and its answer taken when it ends.
void Portal::askGsettingsForButtonLayout() {
    std::unique_ptr<RunningChild> gsettings;
    try {
        gsettings = std::make_unique<RunningChild>(
            "gsettings", std::vector<std::string>{"get", kWindowSpace, "button-layout"}, ChildStreams{.output = true});
    } catch (const ToolStartError&) {
        return; // no gsettings: the layout stays unknown
    }
    auto printed = std::make_shared<std::string>();
    new ChildWatch(std::move(gsettings),
                   {.output = [printed](std::string_view bytes) { printed->append(bytes); },
                    .ended =
                        [this, printed](int status) {
                            if (!endedWithSuccess(status)) return;
                            const QString text = QString::fromStdString(*printed).trimmed();
                            if (text.size() < 2 || !text.startsWith('\'') || !text.endsWith('\'')) return;
                            buttonLayout_ = text.mid(1, text.size() - 2).toStdString();
                        }},
                   heard_.get());
}

void readTitleBarsAhead() { session().readTitleBarsAhead(); }
std::optional<std::string> titleBarButtonLayout() { return session().titleBarButtonLayout(); }
std::optional<std::string> titleBarDoubleClick() { return session().titleBarDoubleClick(); }

} // namespace roza::DesktopSettings
