/*
 * Brings preferences, library entries and the chat history from a beta folder into the release
 * folder, where values already present win. The merge is built in memory: the beta's missing keys
 * first, then its unknown libraries, then defaults for a new file. The chats are copied next, and
 * the preferences are written last with the mark that stops later runs. The result is none when
 * the merge does not apply or the preferences cannot be saved, else the keys brought, which may be
 * an empty list.
 */
#include "library/BetaMerge.h"

#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "platform/FilePlacing.h"
#include "prefs/Prefs.h"

#include <algorithm>
#include <iostream>
#include <set>

namespace roza {

namespace fs = std::filesystem;

namespace {

bool isSkipped(std::string_view key) {
    return std::find(std::begin(betaMergeSkippedKeys), std::end(betaMergeSkippedKeys), key) !=
           std::end(betaMergeSkippedKeys);
}

// None covers a file that cannot be read, text that does not decode and a value that is not an
// object; callers cannot tell these apart.
std::optional<JSONObject> objectIn(const fs::path& file) {
    auto text = readFile(file);
    if (!text) return std::nullopt;
    auto value = JSONValue::decode(*text);
    if (!value || !value->objectValue()) return std::nullopt;
    return std::move(*value->objectValue());
}

// Null when the entry is not an object, has no path or has one that is not a string.
const std::string* pathOf(const JSONValue& entry) {
    const JSONValue* path = entry.objectValue() ? entry.valueForKey("path") : nullptr;
    return path ? path->stringValue() : nullptr;
}

} // namespace

std::optional<std::vector<std::string>> betaMerge(const fs::path& release, const fs::path& beta,
                                                  const Channel& flavour) {
    if (flavour.id != Channel::stable().id) return std::nullopt;
    auto betaPrefs = objectIn(beta / "prefs.json");
    if (!betaPrefs) return std::nullopt;

    const fs::path releaseFile = release / "prefs.json";
    // An absent file and an unreadable one are kept apart: the first starts an empty merge, the
    // second ends it below, so a damaged release file is not replaced by the beta's values.
    const bool releaseIsNew = !somethingAt(releaseFile);
    JSONObject merged;
    if (!releaseIsNew) {
        auto existing = objectIn(releaseFile);
        if (!existing) return std::nullopt;
        merged = std::move(*existing);
    }
    if (const JSONValue* done = merged.find(PrefKeys::betaMerged.name); done && done->boolValue() == true)
        return std::nullopt;

    std::vector<std::string> brought;
    for (const auto& member : *betaPrefs) {
        if (isSkipped(member.key) || merged.find(member.key)) continue;
        merged.set(member.key, member.value);
        brought.push_back(member.key);
    }

    // Two lists are joined by path: with /a and /b here and /b and /c in the beta, the result is
    // /a, /b, /c. If the loop above has just brought the whole list, both sides are equal and
    // nothing is added.
    const JSONValue* ours = merged.find(PrefKeys::libraries.name);
    const JSONValue* theirs = betaPrefs->find(PrefKeys::libraries.name);
    if (ours && theirs && ours->arrayValue() && theirs->arrayValue()) {
        std::set<std::string> known;
        for (const auto& entry : *ours->arrayValue())
            if (const std::string* path = pathOf(entry)) known.insert(*path);
        JSONValue::Array libraries = *ours->arrayValue();
        bool added = false;
        for (const auto& entry : *theirs->arrayValue())
            if (const std::string* path = pathOf(entry); path && !known.count(*path)) {
                libraries.push_back(entry);
                added = true;
            }
        if (added) {
            merged.set(std::string(PrefKeys::libraries.name), JSONValue::array(std::move(libraries)));
            if (std::find(brought.begin(), brought.end(), PrefKeys::libraries.name) == brought.end())
                brought.emplace_back(PrefKeys::libraries.name);
        }
    }

    // Defaults go in after the beta's keys; put in earlier, they would count as present and keep
    // the beta's values out.
    if (releaseIsNew)
        for (const auto& member : Prefs::makeDefaults())
            if (!merged.find(member.key)) merged.set(member.key, member.value);
    // The chat history comes over before the preferences say the merge is done: a merge marked done
    // is never run again, so a history copied after the mark would be lost to a process ended between
    // the two. The copy is whole or absent. With no history in the beta there is nothing to bring; one
    // that could not be copied (a full disk) leaves the merge unmarked, to be brought by the next start,
    // which finds every key already merged.
    bool chatsHere = true;
    std::error_code error;
    // A history already in the release folder stays, and the merge can still be marked done. These
    // forms of exists report errors through `error` instead of throwing.
    if (!fs::exists(release / "chats.json", error) && fs::exists(beta / "chats.json", error)) try {
            fs::create_directories(release);
            copyPlaced(beta / "chats.json", release / "chats.json", Placing::onlyWhenFree);
        } catch (const std::exception& failure) {
            chatsHere = false;
            std::cerr << "[beta merge] chats not brought: " << failure.what() << std::endl;
        }
    if (chatsHere) merged.set(std::string(PrefKeys::betaMerged.name), JSONValue::boolean(true));

    // The chats may already be over when this fails. The mark is then not saved either, so a later
    // run can try the preferences again.
    try {
        fs::create_directories(release);
        JSONWriter writer(true);
        writer.writeValue(JSONValue::object(std::move(merged)));
        writeReplacing(releaseFile, writer.bytes());
    } catch (const std::exception& failure) {
        std::cout << "[beta merge] not saved: " << failure.what() << std::endl;
        return std::nullopt;
    }

    // Sorted so that the log line and the returned list do not depend on the order of keys in the
    // beta's file.
    std::sort(brought.begin(), brought.end());
    std::string line = "[beta merge] from Roza Beta: ";
    for (std::size_t i = 0; i < brought.size(); ++i) line += (i ? ", " : "") + brought[i];
    std::cout << line << std::endl;
    return brought;
}

} // namespace roza
