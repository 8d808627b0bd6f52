#include "prefs/AppIconReset.h"

#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"

#include <system_error>

namespace roza {

std::filesystem::path appIconRecordFile() { return Places::sharedSupport() / "app-icon.json"; }

bool resetCustomAppIcon(Prefs& prefs, const Channel& channel, const std::filesystem::path& recordFile,
                        const std::function<void()>& restoreStandardIcon) {
    const bool stable = channel.id == Channel::stable().id;
    std::error_code error;
    const bool recorded = stable && std::filesystem::exists(recordFile, error);
    const bool iconSet = !prefs.value(PrefKeys::appIcon).isNull();
    if (!iconSet && !recorded) return false;
    // Linux desktops keep no icon of their own on the installed program, so only the running
    // program's icon needs putting back.
    if (restoreStandardIcon) restoreStandardIcon();
    if (iconSet) prefs.remove(PrefKeys::appIcon);
    if (recorded) std::filesystem::remove(recordFile, error);
    return true;
}

} // namespace roza
