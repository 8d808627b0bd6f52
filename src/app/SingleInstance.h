#pragma once

// One running copy per flavour and support folder. The copy that runs holds a lock on a file beside
// a local socket named by the bundle id and the support folder, and listens on that socket; a second
// start finds it there, hands it "activate" and quits. A copy that has decided to quit stops
// listening at once but keeps the lock until the process is gone, so that a start in between waits
// for the last of its writes and then opens a window of its own. The socket and the lock lie in a
// folder of this user's alone, so no other user can plant either. A check or snapshot run in a
// throw-away home has a support folder of its own, so it never hands off to the user's copy.

#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <string>

class QLocalServer;

namespace roza {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket of a flavour's copy, in a folder of this user's alone (isPrivateFolder): the user's
    // runtime folder ($XDG_RUNTIME_DIR) when it is one, else "roza-<user id>" in the temporary folder,
    // made so. Empty when that one is not (another user's, a link, or open to others): this copy then
    // runs alone, said once on standard error.
    static QString socketName(const std::string& bundleId, const std::filesystem::path& supportFolder);
    // The running flavour's.
    static QString currentSocketName();

    // How long a start waits for a copy that is quitting to end, before it runs beside it.
    static constexpr std::chrono::milliseconds quittingWait{30000};

    // An empty `name` (no folder for the socket): this copy runs alone.
    explicit SingleInstance(QString name, QObject* parent = nullptr,
                            std::chrono::milliseconds waitForQuitting = quittingWait);
    ~SingleInstance() override;

    // What a later start asks of the running copy: only whether it runs, to come forward, or to show
    // the Design Tokens window.
    enum class Request { hello, activate, showTokenSheet };

    // True when another copy answered, or holds the request unanswered (busy) for as long as the wait
    // given when made: this copy should quit. That copy is asked to come forward unless `activate` is
    // false. A copy that drops the request unanswered is quitting, and counts as none. While a copy
    // that is quitting still holds the lock, this waits for it to end (up to that wait). Otherwise
    // this copy now holds the lock and listens for later starts (or, when it cannot, runs on alone).
    bool refuseSecondCopy(bool activate = true);
    // The same, handing the running copy `request`.
    bool refuseSecondCopy(Request request);
    // The process id the other copy gave, once refuseSecondCopy found one (0 if it gave none).
    qint64 otherProcessId() const { return otherPid_; }

    // This copy is quitting: later starts no longer hand over to it. It keeps the lock while this
    // object lives, and to the end of the process once the run has ended. The application's quit
    // (its Quit event) gives up at once, before the windows close.
    void giveUp();

    bool isListening() const;
    // Whether this copy holds the lock, the claim to be the one that runs.
    bool holdsClaim() const { return lock_ >= 0; }
    const QString& name() const { return name_; }

signals:
    // A later start asked this copy to come forward.
    void activateRequested();
    // A later start asked this copy to show the Design Tokens window.
    void tokenSheetRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handOver(Request request);
    // Takes the lock, waiting for a copy that is quitting to let go of it; a copy that starts
    // listening meanwhile is handed `request` instead.
    enum class Claim { held, handedOver, noLockFile, stillQuitting };
    Claim claim(Request request);
    QString lockPath() const;
    bool listen();
    void serve();

    QString name_;
    std::chrono::milliseconds waitForQuitting_;
    QLocalServer* server_ = nullptr;
    qint64 otherPid_ = 0;
    int lock_ = -1;
    bool keepLockToExit_ = false;
};

} // namespace roza
