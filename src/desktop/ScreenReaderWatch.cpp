#include "desktop/ScreenReaderWatch.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

// Qt's tree reaches the accessibility bus through its AT-SPI bridge, which offers no way in once it
// has decided at start: the bridge and its bus connection are Qt's private classes (qt6-base-private-dev).
#include <qpa/qplatformintegration.h>
#include <QtGui/private/dbusconnection_p.h>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qspiaccessiblebridge_p.h>

namespace roza {

namespace {

constexpr const char* kBus = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
const QStringList kSwitches{QStringLiteral("IsEnabled"), QStringLiteral("ScreenReaderEnabled")};

ScreenReaderWatch* watcher = nullptr;

// The bridge keeps its connection to the accessibility bus in a private member: an explicit
// instantiation may name it (access is not checked there), and hands it out through this friend.
struct BridgeConnection {
    using Member = DBusConnection* QSpiAccessibleBridge::*;
};
BridgeConnection::Member connectionMember(BridgeConnection);
template <BridgeConnection::Member member> struct OpenBridgeConnection {
    friend BridgeConnection::Member connectionMember(BridgeConnection) { return member; }
};
template struct OpenBridgeConnection<&QSpiAccessibleBridge::dbusConnection>;

QSpiAccessibleBridge* spiBridge() {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? dynamic_cast<QSpiAccessibleBridge*>(integration->accessibility()) : nullptr;
}

// A call to the accessibility bus's launcher that never starts it.
QDBusMessage busCall(const char* interface, const char* method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBus, kPath, interface, method);
    call.setAutoStartService(false);
    return call;
}

bool anyOn(const QVariantMap& values) {
    for (const QString& name : kSwitches) {
        QVariant value = values.value(name);
        if (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
        if (value.toBool()) return true;
    }
    return false;
}

} // namespace

void ScreenReaderWatch::start() {
    if (watcher || !spiBridge()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    watcher = new ScreenReaderWatch;
    watcher->setParent(QCoreApplication::instance());
    bus.connect(kBus, kPath, kProperties, QStringLiteral("PropertiesChanged"), watcher,
                SLOT(statusChanged(QString, QVariantMap, QStringList)));
    // A bus that comes later is asked as it comes.
    auto* appearing = new QDBusServiceWatcher(kBus, bus, QDBusServiceWatcher::WatchForRegistration, watcher);
    connect(appearing, &QDBusServiceWatcher::serviceRegistered, watcher, &ScreenReaderWatch::readStatus);
    watcher->readStatus();
}

void ScreenReaderWatch::statusChanged(const QString& interface, const QVariantMap& changed,
                                      const QStringList& invalidated) {
    if (interface != QLatin1String(kStatus)) return;
    if (anyOn(changed)) return turnOn();
    for (const QString& name : kSwitches)
        if (invalidated.contains(name)) return readStatus();
}

void ScreenReaderWatch::readStatus() {
    if (QAccessible::isActive()) return;
    QDBusMessage call = busCall(kProperties, "GetAll");
    call << QString::fromLatin1(kStatus);
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *answered;
        if (!reply.isError() && anyOn(reply.value())) turnOn();
    });
}

void ScreenReaderWatch::turnOn() {
    if (QAccessible::isActive() || joining_) return;
    joining_ = true;
    auto* pending = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(busCall("org.a11y.Bus", "GetAddress")), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        joining_ = false;
        const QDBusPendingReply<QString> reply = *answered;
        QSpiAccessibleBridge* bridge = spiBridge();
        if (reply.isError() || reply.value().isEmpty() || !bridge || QAccessible::isActive()) return;
        DBusConnection* connection = bridge->*connectionMember(BridgeConnection{});
        if (!connection) return;
        // What the bridge does at start once it knows the address: join the bus under its own name,
        // then show the tree. The connection is reached through its meta-object only: Qt exports
        // none of its functions.
        if (!bridge->dBusConnection().isConnected())
            QMetaObject::invokeMethod(connection, "connectA11yBus", Qt::DirectConnection,
                                      Q_ARG(QString, reply.value()));
        if (bridge->dBusConnection().isConnected()) bridge->enabledChanged(true);
    });
}

} // namespace roza
