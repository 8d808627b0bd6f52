/*
 * Gathers an app's setup, its remembered connection and the access level into one snapshot, from
 * which words and control then pick a text and a button. Both test their conditions from the top
 * and the first that holds wins, so the order of the tests is part of the result.
 */
#include "UI/Settings/plain/AIAppStatus.h"

#include "base/RelativeTime.h"

#include <algorithm>

namespace roza {

AIAppStatus AIAppStatus::read(AIAppSetup::App app, const std::filesystem::path& home, const AIAccess& memory,
                              AIAccessLevel level, double now) {
    AIAppStatus status;
    status.app = app;
    status.level = level;
    status.present = AIAppSetup::isAdded(app, home);
    // An app already set up counts as installed even if isInstalled can't find it.
    status.installed = status.present || AIAppSetup::isInstalled(app);
    for (const AIAccess::AppState& state : memory.appStates(now)) {
        if (!AIAppSetup::matches(state.name, app)) continue;
        // Reached only for a client the memory knows, so an app that is set up but was never heard
        // from gets the "Added" text. The first matching state decides.
        status.connected = status.present || state.live;
        status.asked = state.asked;
        break;
    }
    if (app == AIAppSetup::App::claudeCode) status.hasClaudeTool = AIAppSetup::claudeCLIPaths().has_value();
    return status;
}

std::string AIAppStatus::words(double now) const {
    if (!installed) return "Not on this computer";
    if (asked && connected) return aiAppUsedText(*asked, now);
    if (connected) return "Connected. Nothing asked yet.";
    if (present) return "Added. Roza hasn't heard from it yet.";
    return "On this computer";
}

AIAppStatus::Control AIAppStatus::control() const {
    if (!installed) return Control::get;
    // Tested before the mark, so with access off even a connected app shows the off control.
    if (level == AIAccessLevel::off) return Control::off;
    if (present || connected) return Control::mark;
    if (app == AIAppSetup::App::claudeCode && !hasClaudeTool) return Control::copyCommand;
    return Control::connect;
}

std::string aiAppUsedText(double asked, double now) {
    // 59 seconds still reads "just now" and 60 goes to relativeTimeText; a time ahead of `now`
    // gives a negative difference and also reads "just now".
    if (now - asked < 60) return "Used just now";
    return "Used " + relativeTimeText(asked, now);
}

std::vector<AIAccess::AppState> otherAIClients(const std::vector<AIAccess::AppState>& states) {
    std::vector<AIAccess::AppState> others;
    for (const AIAccess::AppState& state : states) {
        const bool claimed = std::any_of(AIAppSetup::allApps().begin(), AIAppSetup::allApps().end(),
                                         [&](AIAppSetup::App app) { return AIAppSetup::matches(state.name, app); });
        if (!claimed) others.push_back(state);
    }
    return others;
}

std::string aiAppAnchor(AIAppSetup::App app) { return "aiApp-" + std::string(AIAppSetup::rawValue(app)); }

std::string aiAppTileId(AIAppSetup::App app) {
    switch (app) {
    case AIAppSetup::App::claude:
        return "claude";
    case AIAppSetup::App::cursor:
        return "cursor";
    case AIAppSetup::App::claudeCode:
        return "terminal";
    case AIAppSetup::App::codex:
        return "chatgpt";
    }
    return {};
}

} // namespace roza
