// The boards the browser extension sends: each batch of one Pinterest board's or Cosmos cluster's
// entries is merged into one capture job, whose pictures the ordinary runs download, until a batch
// says the board is complete.

#include "base/Text.h"
#include "boards/BoardImports.h"
#include "boards/BoardLibrary.h"
#include "boards/BoardSources.h"
#include "boards/ExtensionEntries.h"
#include "boards/StrictJSON.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"

namespace roza {

namespace {

// Entries past this many in one batch are not read: a batch of 620 entries yields at most 500
// items.
constexpr std::size_t kMostEntries = 500;

[[noreturn]] void fail(std::string_view text) { throw BoardImportError{std::string(text)}; }

// A missing member and one that isn't text both read as an empty string, so the checks in
// acceptCapture need to handle just one case.
std::string textMember(const JSONValue& batch, std::string_view key) {
    const JSONValue* value = batch.valueForKey(key);
    return value && value->stringValue() ? *value->stringValue() : std::string();
}

// The last piece of the slug with its hyphens as spaces, for a batch without a usable name.
std::string nameFromSlug(std::string_view slug) {
    std::string last = "Board";
    // The `<=` lets the piece after the last slash be looked at too, even an empty one. Empty
    // pieces leave `last` alone, so "ann/old-maps/" gives "old maps", and a slug with nothing
    // between its slashes stays "Board".
    for (std::size_t start = 0; start <= slug.size();) {
        std::size_t end = slug.find('/', start);
        if (end == std::string_view::npos) end = slug.size();
        if (end > start) last = std::string(slug.substr(start, end - start));
        start = end + 1;
    }
    return replacingAll(last, "-", " ");
}

} // namespace

// Checks the batch, merges it into its job under the library guard, then starts a worker if the
// job needs one. A refused provider or address throws before the library is touched.
JSONObject BoardImports::acceptCapture(const JSONValue& batch, const std::string& root) {
    const std::string provider = textMember(batch, "provider");
    // This comes first because the choices below treat every provider other than "pinterest" as
    // Cosmos.
    if (provider != "pinterest" && provider != "cosmos")
        fail("Roza Capture can only send Pinterest boards and Cosmos clusters");
    const std::string url = textMember(batch, "url");
    const std::optional<std::string> slug =
        provider == "pinterest" ? BoardSources::pinterestBoard(url) : BoardSources::cosmosCluster(url);
    if (!slug)
        fail(provider == "pinterest" ? "That isn't a Pinterest board address" : "That isn't a Cosmos cluster address");
    const std::string name = boardName(textMember(batch, "name")).value_or(nameFromSlug(*slug));

    BoardPage page;
    if (const JSONValue* pins = batch.valueForKey("pins"); pins && pins->arrayValue()) {
        const auto& entries = *pins->arrayValue();
        for (std::size_t i = 0; i < entries.size() && i < kMostEntries; ++i)
            if (auto item = BoardSources::extensionItem(entries[i], provider)) page.items.push_back(std::move(*item));
    }
    const JSONValue* done = batch.valueForKey("done");
    // Nothing but a boolean true ends the board; a missing "done" or one of another type leaves it
    // open for more batches.
    const bool finished = done && done->boolValue() && *done->boolValue();
    // applyPage copies this cursor into the job. The final batch therefore clears it, and a later
    // batch for the same address no longer matches that job and starts a new one.
    if (!finished) page.cursor = "capture";
    if (const JSONValue* total = batch.valueForKey("total")) page.expected = Strict::wholeValue(*total);

    std::string jobId;
    bool needsRun = false;
    {
        LibraryLine::Guard line(root);
        const std::optional<std::string> current = currentRoot();
        if (!current || *current != root) fail("The library changed. Send the board again from Roza Capture.");
        {
            const LibraryReading reading{std::filesystem::path(root)};
            const auto& jobs = reading.manifest().boardImports;
            // Searched from the back, so the job added last wins when several match. Just its id
            // is copied out, because the reading ends with this block, before the job is changed.
            for (auto job = jobs.rbegin(); job != jobs.rend(); ++job)
                if (job->provider == provider && job->url == url &&
                    job->cursor == std::optional<std::string>("capture") && job->status != "cancelled" &&
                    job->status != "removed") {
                    jobId = job->id;
                    break;
                }
        }
        if (jobId.empty()) {
            BoardImportJob job = BoardImportJob::init(provider, url, *slug, name);
            job.cursor = "capture";
            job.status = isBusy(root) ? "queued" : "running";
            jobId = BoardLibrary{root}.addJob(std::move(job)).id;
        }
        bool running = false;
        // A new batch wakes a paused job and drops its old error. A queued job stays queued, so
        // `running` stays false and nothing is launched for it here.
        changeJob(root, jobId, [&](BoardImportJob& job) {
            job.applyPage(page);
            if (job.status == "paused") {
                job.status = "running";
                job.error.reset();
            }
            running = job.status == "running";
        });
        needsRun = running && !isRunning(root, jobId);
    }
    if (needsRun) {
        try {
            claim(root, jobId);
            launch(root, jobId);
        } catch (const BoardImportError&) {
            // Claimed already: a worker took it up since the check above, so nothing more is started.
        }
    }
    tellChanged();
    return report(root, jobId);
}

} // namespace roza
