/*
 * Reads the thermal zones and the power profile on the utility pool, then posts the results to the
 * main actor, which hands them to the frame watch and, for power saving, to autoplay. The first
 * reading sets off two followers: a timer that rereads the heat, and a bus subscription that
 * rereads both values when the power service reports a change. `lowPower_` is touched only in the
 * posted blocks, which lets a thermal look reuse the last power answer without asking the bus.
 */
#include "desktop/FrameHeadroomSystem.h"

#include "base/MainActor.h"
#include "base/MainTimer.h"
#include "base/ThreadPool.h"
#include "desktop/DesktopBus.h"
#include "UI/Grid/plain/GridAutoplay.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>

#include <array>
#include <chrono>

namespace roza {

namespace {

struct ProfileService {
    const char* service;
    const char* path;
    const char* interface;
};

// The service under its current name, then under the name older releases use.
constexpr std::array<ProfileService, 2> kProfileServices{{
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
}};

// Set by the first watchSystem call and not cleared here, so it also serves as the once-only
// guard.
FrameHeadroomSystem* watcher = nullptr;

} // namespace

bool FrameHeadroomSystem::readLowPower() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    // The first service with a usable reply decides; an error, a timeout or a reply without
    // arguments moves on to the next name, and when none answers the result is false.
    for (const ProfileService& profiles : kProfileServices) {
        const QDBusMessage get =
            DesktopBus::methodCall(profiles.service, profiles.path, "org.freedesktop.DBus.Properties", "Get",
                                   {QString(profiles.interface), QString("ActiveProfile")});
        const QDBusMessage reply = DesktopBus::callWithin(bus, get, 2000);
        if (DesktopBus::heard(reply) != DesktopBus::Heard::reply || reply.arguments().isEmpty()) continue;
        const QVariant value = DesktopBus::unwrapped(reply.arguments().first());
        return Headroom::lowPowerProfile(value.toString().toStdString());
    }
    return false;
}

void FrameHeadroomSystem::watchSystem() {
    if (watcher) return;
    watcher = new FrameHeadroomSystem;
    if (QCoreApplication* app = QCoreApplication::instance()) watcher->setParent(app);
    // The application owns the object and may delete it while the pool is still reading, so each
    // later step goes through this guarded pointer and stops when it is null.
    QPointer<FrameHeadroomSystem> self(watcher);
    ThreadPool::utility().async([self] {
        const ThermalState thermal = Headroom::thermalStateOf(Headroom::readThermalZones());
        const bool lowPower = readLowPower();
        MainActor::post([self, thermal, lowPower] {
            if (!self) return;
            self->lowPower_ = lowPower;
            FrameWatch::shared().setSystemState(thermal, lowPower);
            AutoplaySystem::setLowPower(lowPower);
            FrameWatch::shared().watchSystem();
            self->followPowerProfile();
            MainTimer::after(std::chrono::seconds(kThermalLookSeconds), [self] {
                if (self) self->look();
            });
        });
    });
}

void FrameHeadroomSystem::look() {
    QPointer<FrameHeadroomSystem> self(this);
    ThreadPool::utility().async([self] {
        const ThermalState thermal = Headroom::thermalStateOf(Headroom::readThermalZones());
        MainActor::post([self, thermal] {
            if (!self) return;
            FrameWatch::shared().setSystemState(thermal, self->lowPower_);
            // The next look is armed only after this one has been published, so a slow read delays
            // the following look and the reads do not pile up.
            MainTimer::after(std::chrono::seconds(kThermalLookSeconds), [self] {
                if (self) self->look();
            });
        });
    });
}

void FrameHeadroomSystem::followPowerProfile() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    // Both names are subscribed, whichever one answered the read. The slot takes none of the
    // signal's arguments, so a change of any property there leads to a fresh read.
    for (const ProfileService& profiles : kProfileServices)
        bus.connect(profiles.service, profiles.path, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                    SLOT(powerProfileChanged()));
}

void FrameHeadroomSystem::powerProfileChanged() {
    QPointer<FrameHeadroomSystem> self(this);
    // Reading the profile blocks on the bus, so it runs on the pool and not in the slot's thread.
    ThreadPool::utility().async([self] {
        const bool lowPower = readLowPower();
        const ThermalState thermal = Headroom::thermalStateOf(Headroom::readThermalZones());
        MainActor::post([self, lowPower, thermal] {
            if (!self) return;
            self->lowPower_ = lowPower;
            FrameWatch::shared().setSystemState(thermal, lowPower);
            AutoplaySystem::setLowPower(lowPower);
        });
    });
}

} // namespace roza
