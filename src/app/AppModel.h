#pragma once

// The one model of the main window: the library it shows and its current reading, the route, the
// picks, the search text, the view, the panels, and the bookkeeping of reloading the library. Every
// change of a published field is announced through `changed`. Main thread only; the rules it applies
// are the plain functions of the app folder (routes, view state, chips, search results, publication).

#include "app/Command.h"
#include "app/LibraryViewState.h"
#include "app/PreparedReading.h"
#include "app/ReadingPublication.h"
#include "app/Route.h"
#include "app/SearchChip.h"
#include "library/KnownLibrary.h"
#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace roza {

class Prefs;

class AppModel : public QObject {
    Q_OBJECT
public:
    // The published fields.
    enum class Field {
        library, reading, readMilliseconds, lastError, route, selection, query, view, recentIds,
        sidebarCollapsed, sidebarWidth, inspectorOpen, inspectorWidth, hiddenTop, fullScreen, menuBarDrop
    };
    Q_ENUM(Field)

    static constexpr std::size_t kRecentKept = 50;

    // Builds the model over the window's preferences, reading the saved panels, view and recent items.
    explicit AppModel(std::shared_ptr<Prefs> prefs);
    ~AppModel() override;

    // --- the library and its reading ---------------------------------------------------------------
    const std::optional<KnownLibrary>& library() const { return library_; }
    void setLibrary(std::optional<KnownLibrary> library);
    const std::optional<LibraryReading>& reading() const { return reading_; }
    // Sets the reading and empties the search index kept for the one before.
    void setReading(std::optional<LibraryReading> reading);
    std::optional<std::int64_t> readMilliseconds() const { return readMilliseconds_; }
    const std::vector<LibraryItem>& items() const;
    std::vector<std::string> tags() const;
    std::vector<std::string> folders() const;

    // Renews the reading of the current library off the main thread (taking over the launch-time read
    // when nothing is shown yet) and publishes it when it may still be shown. Returns at once.
    void reloadLibrary();
    // Called before every reload's read, on the reading thread (checks hold a read back with it).
    static std::function<void(const std::filesystem::path&)> beforeRead;
    // The change stamp of the folder taken before the last read that reached the model, and whether
    // that read found its list cut.
    const std::string& seenOnDisk() const { return seenOnDisk_; }
    bool listWasCut() const { return listWasCut_; }

    // --- where the window is and what it shows ------------------------------------------------------
    const Route& route() const { return route_; }
    void setRoute(Route route);
    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    const LibraryViewState& view() const { return view_; }
    // Sets the view and saves it when its saved form changed.
    void setView(LibraryViewState view);
    const std::set<std::string>& selection() const { return selection_; }
    void setSelection(std::set<std::string> ids);

    std::vector<LibraryItem> searchResults();
    bool isNarrowed() const;
    std::vector<SearchChip> chips() const;
    void removeChip(const SearchChip& chip);
    bool takeColourWord();
    void clearNarrowing();
    void clearSearch(bool keepBoard);

    // --- remembered items and panels ------------------------------------------------------------------
    const std::vector<std::string>& recentIds() const { return recentIds_; }
    void noteRecent(const std::string& id);
    bool sidebarCollapsed() const { return sidebarCollapsed_; }
    void setSidebarCollapsed(bool collapsed);
    bool inspectorOpen() const { return inspectorOpen_; }
    void setInspectorOpen(bool open);
    double sidebarWidth() const { return sidebarWidth_; }
    void setSidebarWidth(double width);
    void saveSidebarWidth();
    double inspectorWidth() const { return inspectorWidth_; }
    void setInspectorWidth(double width);
    void saveInspectorWidth();
    // Sort, uniform tiles and columns, each set (and saved) on its own.
    void setGridArrangement(LibrarySort sort, bool uniform, int columns);

    const std::optional<std::string>& lastError() const { return lastError_; }
    void setLastError(std::optional<std::string> error);

signals:
    void changed(roza::AppModel::Field field);

private:
    void publishReading(const KnownLibrary& read, std::uint64_t generation, const std::string& stamp,
                        PreparedReading prepared);
    template <class T> void assign(T& field, T value, Field which);

    std::shared_ptr<Prefs> prefs_;
    std::optional<KnownLibrary> library_;
    std::optional<LibraryReading> reading_;
    std::optional<std::int64_t> readMilliseconds_;
    std::optional<std::string> lastError_;
    Route route_;
    std::set<std::string> selection_;
    std::string query_;
    LibraryViewState view_;
    std::vector<std::string> recentIds_;
    bool sidebarCollapsed_ = false;
    double sidebarWidth_ = 200;
    bool inspectorOpen_ = false;
    double inspectorWidth_ = 280;

    std::shared_ptr<const LibraryQuery> queryCache_;
    std::string seenOnDisk_;
    bool listWasCut_ = false;
    ReloadGenerations generations_;
    CommandObserver reloadCommand_;
    // Lets reloads that finish after the model is gone see that it is.
    std::shared_ptr<AppModel*> alive_;
};

} // namespace roza
