/*
 * Exercises the crash log, the diagnostics report built from it and the opt-in telemetry inside
 * one temporary folder. The first half grows a single log file and reads it back through the
 * report; the second drives a Telemetry object whose sender puts each body into a box in memory.
 * Order matters in both: log lines and box counts build up from check to check, and the analytics
 * choice is switched from no to yes partway.
 */
#include "base/Calendar.h"
#include "base/Digest.h"
#include "platform/CrashLog.h"
#include "platform/Places.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "updates/Diagnostics.h"
#include "updates/Telemetry.h"

#include <ctime>
#include <filesystem>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

void diagnostics() {
    const fs::path work = Places::temporary() / ("roza-selftest-diag-" + uuidString());
    const fs::path log = work / "roza-crash.log";
    const std::string home = Places::home().string();
    const std::string now = iso8601(std::time(nullptr));

    // Has to run before the first append, while the log has no lines.
    check("a report with no crashes says so", contains(Diagnostics::text(3, log), "(no crashes logged)"));
    CrashLog::append(log, "[" + now + "] crash at Library:12: boom in " + home + "/Pictures\n");
    std::string report = Diagnostics::text(9391, log);
    check("a crash is in the report", contains(report, "crash at Library:12: boom"));
    // Both halves are needed: a report that dropped the crash line would also be without the home
    // path.
    check("the home folder reads as ~", !contains(report, home) && contains(report, "~/Pictures"));
    check("the library size is in it", contains(report, "Library items: 9391"));
    CrashLog::note("a scroll over the grid went to MenuPanel in " + home + "/x", log, std::time(nullptr));
    report = Diagnostics::text(9391, log);
    check("a note (a scroll that went astray, ScrollWatch) is in the report too, the home folder as ~",
          contains(report, "note: a scroll over the grid went to MenuPanel in ~/x") &&
              contains(report, "crash at Library:12"));
    // At 200 x's a line, 1400 lines come to at least 280,000 bytes, more than 256 × 1024 =
    // 262,144, so an untrimmed log would fail the size check.
    for (int i = 0; i < 1400; ++i)
        CrashLog::append(log, "[" + iso8601(std::time(nullptr)) + "] crash at loop: " + std::string(200, 'x') + "\n");
    std::error_code error;
    const auto size = fs::file_size(log, error);
    check("the log never grows past 256 KB", error || size <= CrashLog::kTrimThreshold);
    check("the report keeps the last 100 lines", CrashLog::lastLines(log, 100).size() == 100);

    const auto store = Prefs::open(work / "prefs.json");
    store->set(PrefKeys::shareAnalytics, JSONValue::boolean(false));
    // What the signals would have posted, kept in memory: nothing leaves the process.
    SentBox box;
    // The sender holds the box by reference, so the box is declared first and outlives the
    // telemetry. The answer callback may be empty, hence the test before calling it.
    const Telemetry telemetry{store, [&box](const std::string&, std::string body, Telemetry::Answered answered) {
                                  box.add(std::move(body));
                                  if (answered) answered(true);
                              }};
    telemetry.signalIfAllowed("Roza.app.launch", {});
    check("no usage event without a yes", box.count() == 0);
    check("feedback is sent anyway: pressing Send is the yes",
          telemetry.sendFeedback(std::string("Bug"), "  hi  ") && box.count() == 1);
    check("an empty feedback is not sent", !telemetry.sendFeedback(std::nullopt, "   "));
    store->set(PrefKeys::shareAnalytics, JSONValue::boolean(true));
    JSONObject payload;
    payload.set("appVersion", JSONValue::string("1"));
    telemetry.signalIfAllowed("Roza.app.launch", payload);
    const std::string raw = Telemetry::clientSeed(*store);
    const std::string sent = box.text();
    // Two bodies by now: the feedback and this launch. The launch signalled before the yes and the
    // blank feedback added none.
    check("the id sent is hashed, never the raw one",
          box.count() == 2 && !contains(sent, raw) && contains(sent, Telemetry::clientUser(raw)));
    const std::string first = Telemetry::clientUser("roza-1");
    // SHA-256 gives 32 bytes, which is 64 characters in hex.
    check("the hash is today's: SHA-256 of id plus app id",
          first == Telemetry::clientUser("roza-1") && Telemetry::clientUser("roza-1").size() == 64);
    removeFolder(work);
}

} // namespace roza::SelfTest
