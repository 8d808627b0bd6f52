#pragma once

// Once per machine, the stable flavour folds what the earlier beta program left in its own support
// folder into its own: the settings it lacks, the libraries it does not list, and the chat history
// when it has none. What the stable flavour already has always stays.

#include "prefs/Channel.h"
#include "prefs/PrefKeys.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roza {

// Keys never copied from the beta preferences.
inline constexpr std::string_view betaMergeSkippedKeys[] = {PrefKeys::betaMerged.name,
                                                            PrefKeys::changelogSeenVersion.name,
                                                            PrefKeys::handoverDone.name, PrefKeys::openAtLogin.name};

// Merges the beta folder's preferences and chat history into the release folder's. Gives the keys
// brought over, sorted, or nothing when it did nothing or could not save. Prints its outcome.
std::optional<std::vector<std::string>> betaMerge(const std::filesystem::path& release,
                                                  const std::filesystem::path& beta, const Channel& flavour);

} // namespace roza
