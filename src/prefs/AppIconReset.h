#pragma once

// Earlier versions could give the program a custom icon of the user's choosing; it offers none any
// more. At every launch this puts the standard icon back when the preferences or the icon record
// say a custom one may still be set, and forgets both.

#include <filesystem>
#include <functional>

namespace roza {

class Prefs;
struct Channel;

// The record earlier versions kept of a custom icon: "app-icon.json" in the shared support folder.
std::filesystem::path appIconRecordFile();

// True when it acted: `appIcon` held a value other than null, or (stable flavour only) the record
// exists. It then calls `restoreStandardIcon`, removes `appIcon` from the store and deletes the
// record (a failure to delete is ignored).
bool resetCustomAppIcon(Prefs& prefs, const Channel& channel, const std::filesystem::path& recordFile,
                        const std::function<void()>& restoreStandardIcon);

} // namespace roza
