/*
 * Turns a fixed table of entries into key grabs, and each press into a command. Registering drops
 * the old grabs, tries the entries in table order and then rebuilds the command list; a press
 * carries only its entry's index to the main thread, where that list is consulted. A grabber has
 * to be installed before registering for anything to be grabbed.
 */
#include "prefs/HotKeys.h"

#include "base/MainActor.h"
#include "prefs/Prefs.h"

#include <string>

namespace roza::HotKeys {

namespace {

struct Grabbed {
    std::size_t id;
    HotKeyGrabber::Handle handle;
};

// Main thread only.
HotKeyGrabber* grabber = nullptr;
// Successful grabs only, in ascending id order; each handle belongs to the current grabber.
std::vector<Grabbed> grabbed;
// The commands by id; empty until the first registration.
std::vector<Command> commands;

} // namespace

const std::array<Entry, 5>& table() {
    static const std::array<Entry, 5> entries = {{
        {"captureArea", Command::captureArea},
        {"captureScreen", Command::captureScreen},
        {"captureWindow", Command::captureWindow},
        {"pasteImage", Command::pasteImage},
        {"search", Command::find},
    }};
    return entries;
}

void setGrabber(HotKeyGrabber* next) {
    // Must come before the swap, since the handles came from the old grabber. Nothing is grabbed
    // again until registerHotKeys is called.
    unregisterHotKeys();
    grabber = next;
}

void unregisterHotKeys() {
    if (grabber)
        for (const auto& g : grabbed) grabber->release(g.handle);
    grabbed.clear();
}

void registerHotKeys(const Prefs& prefs) {
    unregisterHotKeys();
    const auto& entries = table();
    for (std::size_t id = 0; id < entries.size(); ++id) {
        std::optional<std::string> text;
        if (entries[id].name == "search")
            text = std::string(searchCombination);
        else if (prefs.hotkeyIsOn(entries[id].name))
            text = prefs.hotkeyText(entries[id].name);
        if (!text) continue;
        const auto keys = Accelerator::parse(*text);
        if (!keys || !grabber) continue;
        // The press may arrive off the main thread; the command is always performed on it.
        auto handle = grabber->grab(*keys, [id] { MainActor::post([id] { performHotKey(id); }); });
        if (handle) grabbed.push_back({id, *handle});
    }
    // Every entry goes in, grabbed or not, so an id stays a valid index: search is 4 even when the
    // four before it are off.
    commands.clear();
    for (const auto& entry : entries) commands.push_back(entry.command);
}

void performHotKey(std::size_t id) {
    if (id < commands.size()) Command::perform(commands[id]);
}

std::vector<std::size_t> registeredIds() {
    std::vector<std::size_t> ids;
    for (const auto& g : grabbed) ids.push_back(g.id);
    return ids;
}

bool isSystemHotKeyTaken(const Accelerator& keys) { return grabber && grabber->takenElsewhere(keys); }

} // namespace roza::HotKeys
