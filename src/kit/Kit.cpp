#include "kit/Kit.h"

#include "base/Environment.h"

#include <QCoreApplication>

#include <filesystem>

namespace roza::Kit {

bool drawsStillFor(const std::optional<std::string>& snapshot, const std::optional<std::string>& live,
                   const std::optional<std::string>& window) {
    return snapshot.has_value() && live.value_or("") != "1" && window.value_or("") != "motion-check";
}

bool drawsStill() {
    static const bool still =
        drawsStillFor(Environment::value("ROZA_SNAPSHOT"), Environment::value("ROZA_SNAPSHOT_LIVE"),
                      Environment::value("ROZA_SNAPSHOT_WINDOW"));
    return still;
}

std::string resourceFolder() {
    if (QCoreApplication::instance()) {
        const std::filesystem::path exe = QCoreApplication::applicationDirPath().toStdString();
        std::error_code error;
        const auto installed = exe / ".." / "share" / "roza";
        if (std::filesystem::is_directory(installed / "Icons", error)) return installed.lexically_normal().string();
    }
    return (std::filesystem::path(ROZA_SOURCE_DIR) / "Resources").string();
}

} // namespace roza::Kit
