/*
 * Ties a backup folder to its library and computer through a small JSON mark, and works out the
 * days, names and file lists that go with a backup. A mark goes to disk through markText and
 * writeMark and comes back through markFromBytes, which readMark and markState share. No state is
 * kept between calls: answers are read afresh from the folder, file times and extended attributes.
 * Days travel as yyyy-MM-dd text, whose text order is also date order.
 */
#include "platform/CloudBackup.h"

#include "base/Calendar.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "platform/ExtendedAttributes.h"
#include "platform/MachineFacts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace roza::CloudBackup {

namespace fs = std::filesystem;

std::string_view kindText(Place::Kind kind) {
    switch (kind) {
    case Place::Kind::icloud:
        return "icloud";
    case Place::Kind::google:
        return "google";
    case Place::Kind::folder:
        return "folder";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return "folder";
}

// Tries each kind against kindText, so the spellings live in one place. A new kind must join this
// list too, or its text will not be read back.
std::optional<Place::Kind> kindFromText(std::string_view text) {
    for (Place::Kind kind : {Place::Kind::icloud, Place::Kind::google, Place::Kind::folder})
        if (kindText(kind) == text) return kind;
    return std::nullopt;
}

std::optional<Mark> markFromBytes(std::string_view bytes) {
    std::optional<JSONValue> json = JSONValue::decode(bytes);
    if (!json) return std::nullopt;
    const JSONValue* library = json->valueForKey("library");
    const JSONValue* mac = json->valueForKey("mac");
    // Both keys must be present and hold strings. Other keys are not looked at, so a mark without
    // "made" or "latestDay" still reads.
    if (!library || !mac || !library->stringValue() || !mac->stringValue()) return std::nullopt;
    return Mark{*library->stringValue(), *mac->stringValue()};
}

std::optional<Mark> readMark(const fs::path& folder) {
    std::optional<std::string> bytes = readFile(folder / kMarkFileName);
    return bytes ? markFromBytes(*bytes) : std::nullopt;
}

namespace {

// The whole file, or the errno of the open or read that failed.
std::variant<std::string, int> readWhole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // Saved before the close, which may set errno itself.
            const int code = errno;
            ::close(fd);
            return code;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

} // namespace

// Reads with readWhole because the errno picks the answer: ENOENT is a missing mark, EPERM a
// refusal, and anything else, EACCES included, unreadable. A file that reads but does not parse is
// notAMark.
MarkState markState(const fs::path& folder) {
    std::variant<std::string, int> read = readWhole(folder / kMarkFileName);
    if (const int* code = std::get_if<int>(&read)) {
        if (*code == ENOENT) return {MarkState::Kind::missing, std::nullopt};
        if (isPrivacyRefusal(*code)) return {MarkState::Kind::notAllowed, std::nullopt};
        return {MarkState::Kind::unreadable, std::nullopt};
    }
    std::optional<Mark> mark = markFromBytes(std::get<std::string>(read));
    return mark ? MarkState{MarkState::Kind::mark, mark} : MarkState{MarkState::Kind::notAMark, std::nullopt};
}

std::string markText(const std::string& libraryPath, const std::string& mac, const std::optional<std::string>& day,
                     const fs::path& folder) {
    JSONObject mark;
    mark.set("library", JSONValue::string(libraryPath));
    mark.set("mac", JSONValue::string(mac));
    std::optional<JSONValue> made;
    // An earlier mark's "made" value is carried over as it stands, so rewriting a mark keeps its
    // first time. The present time is used only when no such value can be read. "latestDay" is not
    // carried over: it comes from `day` alone.
    if (std::optional<std::string> old = readFile(folder / kMarkFileName))
        if (std::optional<JSONValue> json = JSONValue::decode(*old))
            if (const JSONValue* value = json->valueForKey("made")) made = *value;
    mark.set("made", made ? *made : JSONValue::integer(wallMillis()));
    if (day) mark.set("latestDay", JSONValue::string(*day));
    JSONWriter writer(true);
    writer.writeValue(JSONValue::object(std::move(mark)));
    return writer.takeBytes();
}

void writeMark(const std::string& libraryPath, const std::string& mac, const std::optional<std::string>& day,
               const fs::path& folder) {
    writeReplacing(folder / kMarkFileName, markText(libraryPath, mac, day, folder));
}

// Does not go through markFromBytes, so the day is found even when "library" or "mac" is absent.
// Text that isDay turns down counts as no day.
std::optional<std::string> latestDay(const fs::path& folder) {
    std::optional<std::string> bytes = readFile(folder / kMarkFileName);
    if (!bytes) return std::nullopt;
    std::optional<JSONValue> json = JSONValue::decode(*bytes);
    if (!json || !json->objectValue()) return std::nullopt;
    const JSONValue* day = json->valueForKey("latestDay");
    if (!day || !day->stringValue() || !isDay(*day->stringValue())) return std::nullopt;
    return *day->stringValue();
}

std::string dayText(double seconds, const std::string& timeZone) {
    // Rounding down keeps a fraction before 1970 in its own second: -0.5 becomes -1, still 31
    // December 1969 in UTC, where cutting the fraction off would give 0 and the next day.
    return formattedDate(std::floor(seconds), "yyyy-MM-dd", timeZone);
}

// Checks the shape, not the calendar: ten bytes, dashes at positions 4 and 7, digits elsewhere.
bool isDay(std::string_view text) {
    if (text.size() != 10) return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool dash = at == 4 || at == 7;
        if (dash ? text[at] != '-' : (text[at] < '0' || text[at] > '9')) return false;
    }
    return true;
}

std::vector<std::string> historyDays(const fs::path& folder) {
    std::vector<std::string> days;
    std::error_code error;
    // The error_code forms keep a missing "history" folder from throwing: the list is then empty.
    // A failure part way ends the walk and keeps the days found so far.
    for (fs::directory_iterator entry(folder / "history", error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.size() < 5 || !name.ends_with(".json")) continue;
        name.resize(name.size() - 5);
        if (isDay(name)) days.push_back(std::move(name));
    }
    // Newest first.
    std::sort(days.begin(), days.end(), std::greater<>());
    return days;
}

// Gives the day itself for `latest`, else the day 7 or 30 days back: with `week`, 2024-03-10 gives
// 2024-03-03. `now` is in seconds and the calendar counts milliseconds, hence the factors of 1000.
// If the calendar cannot move the date, today is used.
std::string keepCutoff(Keep keep, double now, const std::string& timeZone) {
    if (keep == Keep::latest) return dayText(now, timeZone);
    // Whole days back on the zone's calendar, so a change to or from summer time moves no day.
    const std::optional<double> moved = Calendar(timeZone).addingDays(now * 1000, keep == Keep::week ? -7 : -30);
    return dayText(moved ? *moved / 1000 : now, timeZone);
}

std::string macName() {
    std::string name = trimmed(MachineFacts::computerName());
    return name.empty() ? "this computer" : name;
}

// A "/" left in the name would split it into two path components. Trimming comes after the
// replacing, and a name with nothing left gets a fixed one: " a/b:c " becomes "a-b-c".
std::string safeName(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '/', '-');
    std::replace(out.begin(), out.end(), ':', '-');
    out = trimmed(out);
    return out.empty() ? "Roza" : out;
}

std::string visibleSafeName(std::string_view name) {
    std::string safe = safeName(name);
    // Only the leading run of dots changes, since a name starting with one is hidden: "..a.b"
    // becomes "--a.b".
    for (char& c : safe) {
        if (c != '.') break;
        c = '-';
    }
    return safe;
}

// Cleaned after joining, so a slash in either part is caught: "Home/Work" and "Desk" give
// "Home-Work (Desk)".
std::string backupBaseName(std::string_view libraryName, std::string_view mac) {
    return visibleSafeName(std::string(libraryName) + " (" + std::string(mac) + ")");
}

// Joins modification time and size of three entries, "-" standing for one that cannot be read, as
// in "1700000000.5/120|-|-". The nanoseconds are not padded, so signatures can be compared for
// equality but not order.
std::string librarySignature(const fs::path& library) {
    std::string out;
    for (const char* name : {"library.json", "files", "canvas"}) {
        if (!out.empty()) out += '|';
        struct stat facts {};
        if (::stat((library / name).c_str(), &facts) != 0) {
            out += '-';
            continue;
        }
        out += std::to_string(facts.st_mtim.tv_sec) + "." + std::to_string(facts.st_mtim.tv_nsec) + "/" +
               std::to_string(facts.st_size);
    }
    return out;
}

// Ordinary permission bits refuse with EACCES, which only isPermissionError accepts.
bool isPrivacyRefusal(int errorCode) { return errorCode == EPERM; }

bool isPermissionError(int errorCode) { return errorCode == EPERM || errorCode == EACCES; }

// Works on the text alone after making it absolute, so links are not resolved and the path need
// not exist: "/a/b/../c/" becomes "/a/c". The root keeps its slash.
fs::path standardized(const fs::path& path) {
    std::string text = fs::absolute(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::vector<fs::path> uploadFiles(const fs::path& backup) {
    // Listed first, whether or not it exists; uploads counts a file that is gone as done.
    std::vector<fs::path> files{backup / "library.json"};
    std::error_code error;
    for (fs::directory_iterator entry(backup / "files", error), end; !error && entry != end; entry.increment(error))
        if (!entry->path().filename().string().starts_with('.')) files.push_back(entry->path());
    return files;
}

std::optional<Uploads> uploads(const std::vector<fs::path>& files, std::int64_t limit) {
    constexpr int kQuotaFull = 4354;
    constexpr int kServerAway = 4355;
    Uploads state;
    bool sawCloudItem = false;
    for (std::size_t at = 0; at < files.size(); ++at) {
        if (static_cast<std::int64_t>(state.waiting.size()) >= limit) {
            // Once `limit` files wait, the rest are taken as waiting without a look at their
            // attributes. With a limit of 2 and five files, if the first two wait, all five are
            // reported.
            state.waiting.insert(state.waiting.end(), files.begin() + static_cast<std::ptrdiff_t>(at), files.end());
            break;
        }
        const fs::path& file = files[at];
        struct stat facts {};
        if (::lstat(file.c_str(), &facts) != 0) {
            // A file that has vanished has nothing left to send. Any other failure leaves its
            // state unknown, so it counts as waiting.
            if (errno == ENOENT)
                ++state.done;
            else
                state.waiting.push_back(file);
            continue;
        }
        // A file without this attribute counts as done but does not set sawCloudItem.
        if (ExtendedAttributes::get(file, "roza.ubiquitous") != "1") {
            ++state.done;
            continue;
        }
        sawCloudItem = true;
        if (ExtendedAttributes::get(file, "roza.uploaded") == "1") {
            ++state.done;
            continue;
        }
        state.waiting.push_back(file);
        std::optional<std::string> code = ExtendedAttributes::get(file, "roza.upload-error");
        if (!code) continue;
        // A code that is no whole number equals neither constant and gets the general message
        // below. The first error found is kept, while `full` can be set by a later file too.
        std::optional<long long> number = wholeDecimal(*code);
        if (number == kQuotaFull) state.full = true;
        if (!state.error)
            state.error = number == kServerAway ? std::string(kServerAwayText)
                                                : "The sync folder couldn't take this file (error " + *code + ")";
    }
    // Nothing, rather than a count of done files, when no examined file was marked as a cloud
    // item.
    if (!sawCloudItem) return std::nullopt;
    return state;
}

std::optional<std::int64_t> iCloudQuota() { return std::nullopt; }

// Takes the word just before the phrase: "about 2048 bytes of quota remaining" gives 2048. It must
// be digits throughout, so "2,048" or "-5" gives nothing.
std::optional<std::int64_t> parseQuota(std::string_view answer) {
    std::size_t phrase = answer.find(" bytes of quota remaining");
    if (phrase == std::string_view::npos) return std::nullopt;
    std::string_view before = answer.substr(0, phrase);
    std::size_t end = before.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(before[end - 1]))) --end;
    std::size_t start = end;
    while (start > 0 && !std::isspace(static_cast<unsigned char>(before[start - 1]))) --start;
    if (start == end) return std::nullopt;
    std::string_view piece = before.substr(start, end - start);
    if (!std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::optional<long long> number = wholeDecimal(piece);
    if (!number) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

std::int64_t totalSize(const std::vector<fs::path>& files) {
    std::int64_t total = 0;
    for (const fs::path& file : files) {
        struct stat facts {};
        // Follows links, unlike the lstat in uploads. A file that cannot be examined adds nothing
        // to the sum.
        if (::stat(file.c_str(), &facts) == 0) total += facts.st_size;
    }
    return total;
}

} // namespace roza::CloudBackup
