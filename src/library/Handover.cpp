/*
 * Reads a hand-over file, keeps the ids that the library still has, and writes the result to the
 * library, the preferences and a chats file. `atLaunch` drives the rest: it picks the file, stops
 * when the done flag is set, then calls `read`, `apply` and `summary` in that order. That flag is
 * what makes the step happen once, and `apply` sets it last, so a failure on the way leaves it
 * unset.
 */
#include "library/Handover.h"

#include "base/Files.h"
#include "base/JSONWriter.h"
#include "library/LibraryActionError.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "prefs/Channel.h"

#include <iostream>

namespace roza {

namespace fs = std::filesystem;

namespace {

// A null `value` (key missing) and a value that is no list both give an empty list. Elements that
// are not strings are dropped: ["a", 1, "b"] gives a, b.
std::vector<std::string> texts(const JSONValue* value) {
    std::vector<std::string> out;
    if (const auto* list = value ? value->arrayValue() : nullptr)
        for (const auto& element : *list)
            if (const std::string* text = element.stringValue()) out.push_back(*text);
    return out;
}

// Keeps the order of `ids`, which the recent list relies on.
std::vector<std::string> inLibrary(const std::vector<std::string>& ids, const std::set<std::string>& known) {
    std::vector<std::string> kept;
    for (const auto& id : ids)
        if (known.count(id)) kept.push_back(id);
    return kept;
}

bool isDone(const Prefs& prefs) { return prefs.flag(PrefKeys::handoverDone); }

} // namespace

bool Handover::operator==(const Handover& other) const {
    return starred == other.starred && recent == other.recent && chats == other.chats && theme == other.theme &&
           view == other.view;
}

std::optional<Handover> Handover::read(const fs::path& file) {
    auto text = readFile(file);
    if (!text) return std::nullopt;
    auto value = JSONValue::decode(*text);
    // Only this makes the whole file count as nothing. Below, each field is read on its own, so
    // one of the wrong kind is left empty and the others still come across.
    if (!value || !value->objectValue()) return std::nullopt;
    Handover handover;
    handover.starred = texts(value->valueForKey("starred"));
    handover.recent = texts(value->valueForKey("recent"));
    if (const JSONValue* chats = value->valueForKey("chats"); chats && chats->arrayValue()) {
        const auto& all = *chats->arrayValue();
        // Of 25 chats the first 20 are kept, in the file's order.
        handover.chats.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), kMostChats)));
    }
    if (const JSONValue* theme = value->valueForKey("theme"))
        if (const std::string* text = theme->stringValue();
            text && (*text == "light" || *text == "dark" || *text == "system"))
            handover.theme = *text;
    if (const JSONValue* view = value->valueForKey("view"); view && view->objectValue()) handover.view = *view;
    return handover;
}

void Handover::apply(Prefs& prefs, const fs::path& library, const std::set<std::string>& ids, const fs::path& chatsFile,
                     const Handover& handover) {
    // Checked here as well as in `atLaunch`, so a direct call after a finished hand-over changes
    // nothing.
    if (isDone(prefs)) return;
    std::vector<std::string> starred = inLibrary(handover.starred, ids);
    if (!starred.empty()) {
        // The guard lives to the end of this block: it covers the store's update, not the
        // preference writes after it.
        LibraryLine::Guard line(library);
        LibraryStore(library).updateItems(
            std::set<std::string>(starred.begin(), starred.end()),
            JSONValue::object(JSONObject::fromMembers({{"starred", JSONValue::boolean(true)}})));
    }
    JSONValue::Array recent;
    for (const auto& id : inLibrary(handover.recent, ids)) recent.push_back(JSONValue::string(id));
    // Set even when no id is left, so an empty list replaces the one there; theme and view are set
    // only when the hand-over has them.
    prefs.set(PrefKeys::recent, JSONValue::array(std::move(recent)));
    if (handover.theme) prefs.set(PrefKeys::theme, JSONValue::string(*handover.theme));
    if (handover.view) prefs.set(PrefKeys::view, *handover.view);
    if (!handover.chats.empty()) {
        JSONWriter writer(true);
        writer.writeValue(JSONValue::array(handover.chats));
        writeReplacing(chatsFile, writer.bytes());
    }
    // Must stay last: an exception from a step above skips it, and the hand-over can then be
    // applied again.
    prefs.set(PrefKeys::handoverDone, JSONValue::boolean(true));
}

std::string Handover::summary(const Handover& handover, const std::set<std::string>& ids) {
    return std::to_string(inLibrary(handover.starred, ids).size()) + " Saved, " +
           std::to_string(inLibrary(handover.recent, ids).size()) + " recently used, " +
           std::to_string(handover.chats.size()) + " chats";
}

std::optional<std::string> Handover::atLaunch(Prefs& prefs, const EnvironmentTable& environment,
                                              const std::optional<KnownLibrary>& current) {
    fs::path file;
    auto named = processEnvironmentValue("ROZA_HANDOVER", environment);
    // The named file counts only when ROZA_LIBRARY has a value too; otherwise the channel's own
    // folder is used, and the native channel has no hand-over.
    if (named && !named->empty() && processEnvironmentValue("ROZA_LIBRARY", environment)) {
        file = *named;
    } else {
        const Channel channel = Channel::current();
        if (channel.id == Channel::native().id) return std::nullopt;
        file = channel.supportFolder() / "handover.json";
    }
    if (isDone(prefs)) return std::nullopt;
    auto handover = read(file);
    // The done flag stays unset here, so a launch without a current library does not use up the
    // hand-over.
    if (!handover || !current) return std::nullopt;
    std::set<std::string> ids;
    LibraryReading reading(current->path);
    for (const LibraryItem* item : reading.liveItems()) ids.insert(item->id);
    try {
        apply(prefs, current->path, ids, prefs.url().parent_path() / "chats.json", *handover);
    } catch (const std::exception& error) {
        // A failure is printed and goes no further, so it does not stop the launch.
        std::cout << "[handover] not applied: " << LibraryActionError::messageFor(error) << std::endl;
        return std::nullopt;
    }
    std::string text = summary(*handover, ids);
    std::cout << "[handover] " << text << std::endl;
    return text;
}

} // namespace roza
