#include "UI/Screens/LibraryFolderChoice.h"

#include "app/plain/Channel.h"
#include "app/plain/Prefs.h"
#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "library/FirstLibrary.h"
#include "library/KnownLibrary.h"
#include "library/LibraryActionError.h"
#include "library/LibraryEnter.h"
#include "platform/Places.h"
#include "UI/Model/AppModel.h"
#include "UI/Model/plain/LibraryEdits.h"

#include <QFileDialog>
#include <QPointer>

namespace roza::LibraryFolderChoice {

namespace {

KnownLibrary libraryAt(const std::filesystem::path& folder) {
    const std::filesystem::path path = KnownLibrary::standardised(folder);
    std::string name = path.filename().string();
    if (name.empty()) name = path.string();
    return KnownLibrary{name, path, Channel::current().name};
}

} // namespace

void pickLibraryFolder(QWidget* window, std::function<void(std::optional<std::string>)> done) {
    const QString folder =
        QFileDialog::getExistingDirectory(window, kPanelTitle, QString::fromStdString(Places::home().string()));
    if (folder.isEmpty()) {
        done(std::nullopt);
        return;
    }
    done(folder.toStdString());
}

void openFolder(AppModel& model, const std::string& folder, std::function<void(bool)> done) {
    QPointer<AppModel> held(&model);
    const std::filesystem::path prefsFile = model.prefs()->url();
    ThreadPool::userInitiated().async([held, folder, prefsFile, done = std::move(done)]() mutable {
        std::optional<std::string> failure;
        try {
            LibraryEnter::openLibraryFolder(folder);
            FirstLibrary::remember(KnownLibrary::standardised(folder), prefsFile);
        } catch (const std::exception& error) {
            failure = LibraryActionError::messageFor(error);
        }
        MainActor::post([held, folder, failure, done = std::move(done)] {
            if (!held) return done(false);
            if (failure) {
                held->setLastError(*failure);
                return done(false);
            }
            held->switchLibrary(libraryAt(folder));
            done(true);
        });
    });
}

void chooseAndOpen(AppModel& model, QWidget* window, std::function<void(std::optional<std::string>)> done) {
    QPointer<AppModel> held(&model);
    pickLibraryFolder(window, [held, done = std::move(done)](std::optional<std::string> folder) mutable {
        if (!folder || !held) return done(std::nullopt);
        openFolder(*held, *folder,
                   [folder, done = std::move(done)](bool opened) { done(opened ? folder : std::nullopt); });
    });
}

void chooseLibraryFolder(AppModel& model, QWidget* window) {
    if (!model.canWriteLibrary()) {
        model.setLastError(std::string(kReadOnlyNotice));
        return;
    }
    chooseAndOpen(model, window, [](std::optional<std::string>) {});
}

void startNewLibrary(AppModel& model) {
    QPointer<AppModel> held(&model);
    const std::filesystem::path prefsFile = model.prefs()->url();
    const std::filesystem::path home = Places::home();
    const std::string folderName = Channel::current().libraryFolder;
    ThreadPool::userInitiated().async([held, prefsFile, home, folderName] {
        const FirstLibrary::Outcome outcome = FirstLibrary::run(home, prefsFile, folderName);
        MainActor::post([held, outcome] {
            if (!held) return;
            if (outcome.kind == FirstLibrary::Outcome::Case::stuck) {
                held->setLastError(std::string(kStartFailed));
                return;
            }
            held->switchLibrary(libraryAt(outcome.folder));
        });
    });
}

} // namespace roza::LibraryFolderChoice
