#pragma once

// The hand-over from the earlier application: once per machine, at launch, the state it kept outside
// the library (items marked Saved, recently used items, chats, theme and library view) comes across
// from the file it left, "handover.json". The file itself is never changed.

#include "base/Environment.h"
#include "base/JSONValue.h"
#include "library/KnownLibrary.h"
#include "prefs/Prefs.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace roza {

struct Handover {
    std::vector<std::string> starred;
    std::vector<std::string> recent;
    std::vector<JSONValue> chats; // at most kMostChats
    std::optional<std::string> theme;
    std::optional<JSONValue> view;

    static constexpr std::size_t kMostChats = 20;

    bool operator==(const Handover& other) const;

    // The hand-over the file holds, or nothing when it is missing, unreadable or no JSON object.
    static std::optional<Handover> read(const std::filesystem::path& file);
    // Carries the hand-over into the library and the preferences; throws the first error met.
    static void apply(Prefs& prefs, const std::filesystem::path& library, const std::set<std::string>& ids,
                      const std::filesystem::path& chatsFile, const Handover& handover);
    // "<n> Saved, <m> recently used, <k> chats".
    static std::string summary(const Handover& handover, const std::set<std::string>& ids);
    // The launch step: the summary when a hand-over was applied, else nothing.
    static std::optional<std::string> atLaunch(Prefs& prefs, const EnvironmentTable& environment,
                                               const std::optional<KnownLibrary>& current);
};

} // namespace roza
