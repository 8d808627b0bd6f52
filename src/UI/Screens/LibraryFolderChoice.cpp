/*
 * Each question first looks up the sidebar that belongs to the given model and then hands the work
 * to LibrarySwitcher, so nothing is asked or opened without that sidebar.
 */
#include "UI/Screens/LibraryFolderChoice.h"

#include "model/AppModel.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/SidebarState.h"

namespace roza::LibraryFolderChoice {

namespace {

// The sidebar of the model's window, whose switcher does the work.
SidebarState* sidebarOf(AppModel& model) {
    // The current sidebar may belong to another model; comparing addresses keeps the switcher from
    // acting on that one's library.
    SidebarState* state = SidebarState::current();
    return state && state->model() == &model ? state : nullptr;
}

} // namespace

void chooseAndOpen(AppModel& model, QWidget*, std::function<void(std::optional<std::string>)> done) {
    SidebarState* state = sidebarOf(model);
    // The caller still gets its answer, at once and before this function returns; the other two
    // entry points just do nothing.
    if (!state) return done(std::nullopt);
    LibrarySwitcher::chooseFolder(*state, std::move(done));
}

void chooseLibraryFolder(AppModel& model, QWidget*) {
    if (SidebarState* state = sidebarOf(model)) LibrarySwitcher::addLibrary(*state);
}

void startNewLibrary(AppModel& model) {
    if (SidebarState* state = sidebarOf(model))
        LibrarySwitcher::startNewLibrary(Places::home(), model.prefs()->url(), Channel::current().libraryFolder, *state,
                                         model);
}

} // namespace roza::LibraryFolderChoice
