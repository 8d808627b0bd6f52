/*
 * Answers the kit's run-wide questions from environment variables and finds the folder of
 * resources. The rules take their variables as arguments, so they can be asked about any
 * environment; the functions without arguments apply them to the process's own and keep the first
 * answer in a local static, so a variable changed after that first call has no effect.
 */
#include "kit/Kit.h"

#include "base/Environment.h"

#include <QCoreApplication>

#include <filesystem>

namespace roza::Kit {

bool drawsStillFor(const std::optional<std::string>& snapshot, const std::optional<std::string>& live,
                   const std::optional<std::string>& window) {
    // The snapshot variable counts by being set, whatever its value.
    return snapshot.has_value() && live.value_or("") != "1" && window.value_or("") != "motion-check";
}

bool drawsStill() {
    static const bool still =
        drawsStillFor(Environment::value("ROZA_SNAPSHOT"), Environment::value("ROZA_SNAPSHOT_LIVE"),
                      Environment::value("ROZA_SNAPSHOT_WINDOW"));
    return still;
}

bool snapshotBackgroundIn(const EnvironmentTable& environment) {
    if (processEnvironmentValue("ROZA_SNAPSHOT_BACKGROUND", environment) != "1") return false;
    return processEnvironmentValue("ROZA_SNAPSHOT", environment).has_value() ||
           !processEnvironmentValue("ROZA_LAUNCH_REPORT", environment).value_or("").empty() ||
           processEnvironmentValue("ROZA_SPEED_REPORT", environment).has_value();
}

bool readSnapshotBackgroundFlag() {
    static const bool flag = snapshotBackgroundIn(Environment::snapshot());
    return flag;
}

bool frontLookIn(const EnvironmentTable& environment) {
    return snapshotBackgroundIn(environment) && processEnvironmentValue("ROZA_SNAPSHOT_LOOK", environment) == "front";
}

bool readFrontLookFlag() {
    static const bool flag = frontLookIn(Environment::snapshot());
    return flag;
}

std::string resourceFolder() {
    // Qt knows the program's folder once the application object exists; a call before that answers
    // the source tree.
    if (QCoreApplication::instance()) {
        const std::filesystem::path exe = QCoreApplication::applicationDirPath().toStdString();
        std::error_code error;
        const auto installed = exe / ".." / "share" / "roza";
        // The error code keeps a missing or unreadable folder from throwing, and normalising
        // removes the "..": /opt/bin gives /opt/share/roza.
        if (std::filesystem::is_directory(installed / "Icons", error)) return installed.lexically_normal().string();
    }
    return (std::filesystem::path(ROZA_SOURCE_DIR) / "Resources").string();
}

} // namespace roza::Kit
