#pragma once

// Saving into a library: files copied in, bytes written as files, items made for them, repeats held
// back as pending saves, thumbnails made after the save, videos converted in the background. An
// Importer is a value for one library folder. Every operation blocks the calling thread; errors
// of the store (LibraryWriteError) and of the file system (FileError) are thrown as they are, and a
// save that fails leaves nothing half-saved behind: the files it had copied in are removed again.

#include "intake/FilePrint.h"
#include "intake/PaletteReader.h"
#include "intake/PendingSaves.h"
#include "intake/TextReader.h"
#include "library/LibraryItem.h"
#include "library/Manifest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct LibraryStore;
class ThumbnailsAside;

// What an import of files takes and gives.
struct ImportFilesOptions {
    std::optional<std::string> kindOverride; // "icon" lets SVG files in, as icons
    std::optional<std::string> board;
    std::optional<std::string> setId;
    bool fillMissingPrints = false; // first give every live item without a fingerprint one
    // Prints worked out before the library line was taken; a print whose file changed since is
    // not used.
    std::map<std::string, FilePrint> prints;
    // Whether the notice sink hears of the files held back (the repeat-save question); a caller that
    // settles them itself turns it off.
    bool announceDuplicates = true;
    // Where the saved files' thumbnails are made when set, instead of before the import returns.
    ThumbnailsAside* thumbnailsAside = nullptr;
};

// Thumbnails of saved files made on the user-initiated pool while the caller goes on with its next
// batch. A run of many small imports otherwise waits at the end of each for its last few
// thumbnails, with most of the pool idle; handed here, they keep the pool busy from one batch to
// the next. A caller that gets far ahead draws some itself. `finish`, and the end, wait until every
// thumbnail handed over is made, drawing those no pool thread has begun, so they end even on one of
// the pool's own threads. Until then a card shows the item's own file.
class ThumbnailsAside {
public:
    explicit ThumbnailsAside(std::filesystem::path root);
    ~ThumbnailsAside();
    ThumbnailsAside(const ThumbnailsAside&) = delete;
    ThumbnailsAside& operator=(const ThumbnailsAside&) = delete;

    // Starts the thumbnails of these saved files (names under "files").
    void add(const std::vector<std::string>& fileNames);
    // Waits until every thumbnail handed over is made (or failed).
    void finish();

private:
    struct State;
    std::filesystem::path root_;
    std::shared_ptr<State> state_;
};

struct ImportFilesResult {
    std::vector<LibraryItem> items;          // saved, in path order
    std::vector<DuplicateHit> duplicates;    // held back
    std::vector<std::string> turnedAway;     // names of the files not kept
    std::vector<std::string> duplicatePaths; // the incoming paths of the held-back files
    std::vector<std::string> savedEntries;   // file names whose thumbnails are to be made
    bool changed = false;                    // the list was written
    bool waitsForConversion = false;
};

class Importer {
public:
    explicit Importer(std::filesystem::path libraryRoot) : root(std::move(libraryRoot)) {}
    std::filesystem::path root;

    // --- names and new items -----------------------------------------------------------------------

    // ".jpg" for "a/b.JPG"; empty for a name without an extension (".hidden" has none).
    static std::string fileExtension(std::string_view nameOrPath);
    // "512 B", "12 KB", "1.5 MB".
    static std::string sizeText(std::uint64_t bytes);
    // A title made safe for a file name: \ / : * ? " < > | each turned into "-", white space trimmed,
    // "capture" when nothing is left.
    static std::string safeFileTitle(std::string_view title);
    // The stem and ending (with its dot) when no file of that name is in "files", else the stem
    // followed by "-2", "-3" and so on; never fails. In a shared library the stem first gets "-" and
    // the last six characters of a fresh item id, so that two machines saving one title at the same
    // moment choose different names.
    std::string uniqueFileName(std::string_view stem, std::string_view ending) const;
    // uniqueFileName of the title made safe.
    std::string freeFileName(std::string_view title, std::string_view ending) const;
    // A new item for a file in "files": a new id, no kind, the title, size and byte count of the
    // file, the ending without its dots in capitals as the format, the source, today's date and now
    // as `addedAt`, and the given fingerprint or else the file's SHA-256. Never fails.
    LibraryItem makeItem(std::string_view fileName, std::string_view ending, std::string_view title,
                         std::string_view source, const std::optional<std::string>& fingerprint) const;

    // --- files ---------------------------------------------------------------------------------------

    using ImportOptions = ImportFilesOptions;
    using ImportResult = ImportFilesResult;

    // Saves the files whose kind the library keeps (the caller holds the library line): each is
    // copied under "files" keeping its name (a taken name gets "-2" before its ending) and recorded
    // with source "Imported"; a file whose fingerprint a live item (or an earlier file of the same
    // call) has is held back under "pending/<token>/<name>". Makes no thumbnail.
    ImportResult importFiles(const std::vector<std::string>& paths, ImportOptions options = {}) const;
    // Fingerprints the paths concurrently, runs importFiles under the library line, then makes the
    // thumbnails of the saved entries concurrently, all before it returns; tells the notice sink
    // the live items when the library changed and the duplicates when there are any.
    ImportResult importFilesAndFinish(const std::vector<std::string>& paths, ImportOptions options = {}) const;
    // importFilesAndFinish with every option absent; the saved items.
    std::vector<LibraryItem> importFilePaths(const std::vector<std::string>& paths) const;

    // --- bytes ---------------------------------------------------------------------------------------

    struct SaveResult {
        std::optional<LibraryItem> item;
        bool alreadySaved = false;            // held back as a pending save of a repeat
        std::optional<std::string> pendingId; // the pending save it staged
    };
    // Saves picture, video or font bytes as a new file named from the title (the caller holds the
    // line). Bytes a live item already has make a pending save for that item, handed to the notice
    // sink as follow-up work: (none, true). An extension the library does not keep: (none, false).
    // Makes no thumbnail.
    SaveResult saveData(std::string_view bytes, const std::string& sha256, std::string_view title,
                        std::string_view source, std::string_view extension,
                        const std::optional<std::string>& board) const;
    // saveData under the library line with the bytes' SHA-256, then the thumbnails of a saved
    // picture or video that does not wait for conversion.
    SaveResult saveMediaData(std::string_view bytes, std::string_view title, std::string_view source,
                             std::string_view extension, const std::optional<std::string>& board) const;
    // Writes the bytes to a temporary file of that name and imports it as importFilesAndFinish does.
    ImportResult saveNamedData(std::string_view fileName, std::string_view bytes) const;

    // --- the save enrichment: words and colours (the work is TextReader's and PaletteReader's) -----

    // The picture and video items waiting for their words, new ones first, then old pictures to read
    // again until every language was read once.
    std::vector<TextReader::Waiting> wordsWaiting(std::size_t limit) const {
        return TextReader::wordsWaiting(root, limit);
    }
    // Reads one small batch of words and writes them; throws what the store throws.
    TextReader::Batch readWordsBatch() const { return TextReader::readWordsBatch(root); }
    // The words pass's work list: only items whose picture is here.
    std::vector<TextReader::Waiting> wordsToRead(std::size_t limit) const {
        return TextReader::wordsToRead(root, limit);
    }
    // Live pictures with a file here and no colours, not among `skip`.
    std::vector<PaletteReader::Entry> coloursWaiting(std::size_t limit, const std::set<std::string>& skip) const {
        return PaletteReader::coloursWaiting(root, limit, skip);
    }
    std::vector<std::string> readColours(const std::filesystem::path& file) const {
        return PaletteReader::readColours(file, root);
    }
    std::vector<std::string> keepColours(const std::vector<PaletteReader::Result>& results) const {
        return PaletteReader::keepColours(root, results);
    }
    // The item's palette, worked out and written when it has none (under the library line).
    std::vector<std::string> paletteOf(const std::string& id) const { return PaletteReader::paletteOf(root, id); }
    std::vector<PaletteReader::Entry> palettesToRedo(std::size_t limit) const {
        return PaletteReader::palettesToRedo(root, limit);
    }
    std::vector<std::string> redoPalettes(std::size_t batch = PaletteReader::kBatchSize) const {
        return PaletteReader::redoPalettes(root, batch);
    }

    // --- pending saves -------------------------------------------------------------------------------

    // For each id: takes the pending save out of the table; with `replace`, puts the item it repeats
    // in the Trash and completes the held-back save as a new item: a held file (":" in its title
    // turned into "-"), or a link, whose page is then read in the background; then removes
    // "pending/<id>". A missing record is no error. Gives the items saved. A save that fails is
    // thrown once every id is settled: its record goes too, since nothing could settle it later.
    std::vector<LibraryItem> discardPending(const std::vector<std::string>& ids, bool replace) const;
    // The repeat-save question's record of a held-back save: the existing item's fields (with its
    // file and big thumbnail in the library at `root`) and the held copy's path.
    static DuplicateHit duplicateHit(const std::string& token, const std::string& title, const LibraryItem* existing,
                                     const std::filesystem::path& root, const std::optional<std::string>& incoming);
    // Removes "pending/<token>" of each token; failures ignored.
    static void dropPending(const std::vector<std::string>& tokens, const std::filesystem::path& root);
    // Removes what "pending" holds that no save held in PendingSaves knows and that was last written
    // before `before` (the launch: a save staged since is still on its way to the table); failures
    // ignored. Gives how many entries went.
    std::size_t removeStrayPending(std::filesystem::file_time_type before) const;

    // --- thumbnails ------------------------------------------------------------------------------------

    // The after-save step: the big thumbnail when missing (none for SVG) and then the grid picture.
    std::optional<std::filesystem::path> thumbnailURLForSave(std::string_view fileName) const;
    // File names of live picture and video items whose grid picture is missing.
    std::vector<std::string> missingGridThumbs() const;
    // Makes, concurrently, the thumbnails and grid pictures items lack; the ids it made them for.
    std::vector<std::string> makeMissingThumbs() const;
    // File names of picture and video items (live, not converting, here) whose big thumbnail is
    // narrower than today's rule makes it. Throws when the library cannot be read.
    std::vector<std::string> thumbnailsToRedo() const;
    // Draws the big thumbnail again under today's rule and swaps it in; whether it did.
    bool redoThumbnailFile(std::string_view fileName) const;

    // --- links ----------------------------------------------------------------------------------------

    struct AddLinkResult {
        std::optional<std::string> id;
        bool duplicate = false;
    };
    // A link saved without a fetch, under the library line: nothing for an empty address or one not
    // beginning "http"; "duplicate" when a live item has an address of the same key; else a new
    // link item (the board added to the board list when missing).
    static AddLinkResult addLink(std::string_view title, std::string_view address, std::string_view source,
                                 const std::optional<std::string>& board, const std::vector<std::string>& tags,
                                 const std::filesystem::path& root);
    // The live item saved with an address of the same key; throws when the list cannot be read.
    std::optional<LibraryItem> savedLinkItem(std::string_view address) const;

    // --- the inbox -------------------------------------------------------------------------------------

    // Takes what waits in an inbox folder (top level only; names without a dot, or whose only dot
    // comes first, are passed over): a link note ("<name>.link.roza.json": "url", "title" (default
    // "Link"), "source", "folder") with an "http" address is saved as a link, or found saved, and
    // deleted; a picture or video is saved from its bytes with the note beside it ("<stem>.roza.json"
    // or "<name>.roza.json": "title" (default the name without its extension), "folder", "source"
    // (default "Imported")), then the file and its note are deleted, also when the library had it.
    // Fonts and other files stay. Gives the number of new items; a folder that cannot be listed
    // gives 0. Throws when a save fails.
    std::size_t sweepInbox(const std::filesystem::path& inbox) const;

    // --- the library -----------------------------------------------------------------------------------

    // The number of items not in the Trash.
    static std::size_t liveItems(const LibraryStore& store);

    // --- notices ---------------------------------------------------------------------------------------

    struct Notice {
        enum class Kind { liveItems, followUp, duplicates };
        Kind kind = Kind::liveItems;
        std::vector<LibraryItem> items;       // liveItems
        std::vector<std::string> pendingIds;  // followUp: pending saves staged
        std::vector<DuplicateHit> duplicates; // duplicates
    };
    using NoticeSink = std::function<void(const Notice&)>;
    // Replaces the process-wide sink (does nothing by default) and gives the one it replaced.
    static NoticeSink setOnNotice(NoticeSink sink);
    static void notify(const Notice& notice);
    // While one lives on a thread, the sink hears nothing of the saves that thread holds back (the
    // repeat-save question): its caller settles them itself. What was saved is still told.
    class HeldBackUnannounced {
    public:
        HeldBackUnannounced();
        ~HeldBackUnannounced();
        HeldBackUnannounced(const HeldBackUnannounced&) = delete;
        HeldBackUnannounced& operator=(const HeldBackUnannounced&) = delete;
    };

    // --- conversion ------------------------------------------------------------------------------------

    // Returns at once. Converts, one at a time on a thread of its own, every item of the library
    // whose `converting` is true; a request while a run goes on for the library queues one more run.
    // A converted item gets a new MP4 file, format "MP4", the film's size, its thumbnail, and its
    // `originalFile`; a failed one keeps its file and gets a `convertError`. `completion` is called
    // with each converted (or failed) item's id, on that thread.
    static void convertVideoInBackground(const std::filesystem::path& root,
                                         std::function<void(const std::string&)> completion = {});
    // The process-wide completion of the conversions that saves start (nothing by default).
    static void setConversionHook(std::function<void(const std::string&)> hook);
};

} // namespace roza

namespace roza::IconPaint {

// The intake's batch import of files already on disk (SVG files as icons with the kind "icon"):
// fingerprinted, copied under "files", with both thumbnails for a picture; a repeat of a live item is
// held back under "pending/" and not announced, the live items without a fingerprint given theirs
// first (saved with the batch). Gives the saved items (each with its origin path and
// fingerprint) and the held-back files (`duplicates`, with their incoming paths in `duplicatePaths`).
// With `thumbnails`, the saved files' thumbnails are made there instead of before it returns.
ImportFilesResult ingest(const std::vector<std::string>& paths, const std::optional<std::string>& kind,
                         const std::optional<std::string>& folder, const std::optional<std::string>& setId,
                         const LibraryStore& store, ThumbnailsAside* thumbnails = nullptr);

} // namespace roza::IconPaint
