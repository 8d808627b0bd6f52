#pragma once

// What the AI apps half of the settings shows of each app Roza sets up itself, read afresh on every
// tick: whether the app is on this computer, whether its settings hold Roza's entry, whether the MCP
// server has heard from it and when it last asked, and from that the row's words, its one control
// and the try-it box. And the other MCP clients the server has met, which the card lists below.

#include "bridge/AIAccess.h"
#include "bridge/AIAppSetup.h"
#include "UI/Settings/plain/AIAccessLevel.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace roza {

struct AIAppStatus {
    enum class Control { get, off, mark, copyCommand, connect };

    AIAppSetup::App app = AIAppSetup::App::claude;
    bool present = false;   // the app's settings hold Roza's server entry
    bool installed = false; // present, or the app is on this computer
    bool connected = false; // a client of the app was heard from, and the entry is there or it is live
    std::optional<double> asked;
    AIAccessLevel level = AIAccessLevel::off;
    bool hasClaudeTool = false; // Claude Code's command-line tool was found

    // Reads the app's settings under `home`, the installation and the memory's records at `now`.
    static AIAppStatus read(AIAppSetup::App app, const std::filesystem::path& home, const AIAccess& memory,
                            AIAccessLevel level, double now);

    // The row's second line.
    std::string words(double now) const;
    Control control() const;
    // Beside the status mark: "Remove" while the entry is there.
    bool removable() const { return present; }
    // The mark says "Working" when connected, else "Waiting for first use".
    bool working() const { return connected; }
    // The box that suggests a first question.
    bool showsTryIt() const { return present && level != AIAccessLevel::off && !asked; }
};

// "Used just now" under a minute after `asked`, else "Used " and the span in words.
std::string aiAppUsedText(double asked, double now);

// The memory's clients that none of the four apps claims, in the memory's order.
std::vector<AIAccess::AppState> otherAIClients(const std::vector<AIAccess::AppState>& states);

// The anchor of an app's row ("aiApp-claudeCode") and the logo its tile shows.
std::string aiAppAnchor(AIAppSetup::App app);
std::string aiAppTileId(AIAppSetup::App app);

} // namespace roza
