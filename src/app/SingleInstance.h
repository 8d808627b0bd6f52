#pragma once

// One running copy per flavour and support folder. The copy that runs holds a lock on a file beside
// a local socket named by the bundle id and the support folder, and listens on that socket; a second
// start finds it there, hands it "activate" and quits. A copy that has decided to quit stops
// listening at once but keeps the lock until the process is gone, so that a start in between waits
// for the last of its writes and then opens a window of its own. A copy that keeps the socket but does
// not answer (stopped, or stuck) is given up on within a few seconds, and the start says so. The
// socket and the lock lie in a folder of this user's alone, so no other user can plant either. A check
// or snapshot run in a throw-away home has a support folder of its own, so it never hands off to the
// user's copy.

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
    // The socket of a flavour's copy, in a folder of this user's alone (isPrivateFolder) whose path
    // leaves the socket's short enough for the kernel: the user's runtime folder ($XDG_RUNTIME_DIR)
    // when it is one, else "roza-<user id>" in the temporary folder (in /tmp when that one's path is too
    // long) or, when that one is another user's, a link, or open to others (said on standard error),
    // in the cache folder. Empty when neither is this user's alone: this copy then runs alone, said so.
    static QString socketName(const std::string& bundleId, const std::filesystem::path& supportFolder);
    // The running flavour's.
    static QString currentSocketName();

    // How long a start waits for a copy that is quitting to end, before it runs beside it.
    static constexpr std::chrono::milliseconds quittingWait{30000};
    // How long a start waits for the copy that holds the socket to answer, before it gives up on it.
    static constexpr std::chrono::milliseconds answerWait{5000};

    // An empty `name` (no folder for the socket): this copy runs alone.
    explicit SingleInstance(QString name, QObject* parent = nullptr,
                            std::chrono::milliseconds waitForQuitting = quittingWait,
                            std::chrono::milliseconds waitForAnswer = answerWait);
    ~SingleInstance() override;

    // What a later start asks of the running copy: only whether it runs, to come forward, or to show
    // the Design Tokens window.
    enum class Request { hello, activate, showTokenSheet };

    // True when this copy should not run as the one that runs: another copy answered (it is asked to
    // come forward unless `activate` is false), or it holds the socket and does not answer
    // (otherIsNotAnswering). A copy that drops the request unanswered is quitting, and counts as
    // none; so does whatever answers with what no copy answers while it holds no lock (its socket's
    // name is taken over). While a copy that is quitting still holds the lock, this waits for it to end (up to the
    // quitting wait), or until the program is told to end (QuitOnSignal), and then refuses. Otherwise
    // this copy now holds the lock and listens for later starts (or, when it cannot, runs on alone).
    bool refuseSecondCopy(bool activate = true);
    // The same, handing the running copy `request`.
    bool refuseSecondCopy(Request request);
    // The process id of the other copy, once refuseSecondCopy found one (0 if none).
    qint64 otherProcessId() const { return otherPid_; }
    // Whether refuseSecondCopy gave up on the other copy: it holds the socket, and is stopped (as a
    // debugger or SIGSTOP holds it), did not answer within the answer wait, or answered unsoundly.
    bool otherIsNotAnswering() const { return notAnswering_; }
    // Whether that copy was stopped.
    bool otherIsStopped() const { return otherStopped_; }
    // Whether that copy, holding the lock, answered with what no copy answers (another version of the
    // program, or another program at its socket).
    bool otherAnswersUnsoundly() const { return otherUnsound_; }
    // How long this start waits for an answer.
    std::chrono::milliseconds waitForAnswer() const { return waitForAnswer_; }

    // This copy is quitting: later starts no longer hand over to it. It keeps the lock while this
    // object lives, and to the end of the process once the run has ended. The application's quit
    // (its Quit event) gives up at once, before the windows close.
    void giveUp();

    // The end of the process: the lock file of the copy that ran is taken away while the lock is still
    // held (the kernel lets go of it as the process ends), so that runs leave no file behind; a start
    // waiting on it then takes its claim on a file made anew.
    static void letGoAtExit();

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
    // What became of a request sent over the socket: the copy answered; no copy took it (none
    // listens, or the one that listened dropped it as it quit); the copy that holds the socket is
    // stopped or did not answer in time; or what holds it answered with what no copy answers.
    enum class HandOver { answered, none, notAnswering, unsound };
    HandOver handOver(Request request);
    // Takes the lock, waiting for a copy that is quitting to let go of it; a copy that starts
    // listening meanwhile is handed `request` instead.
    // `ended`: the program was told to end while it waited.
    enum class Claim { held, handedOver, notAnswering, unsound, noLockFile, stillQuitting, ended };
    Claim claim(Request request);
    QString lockPath() const;
    bool listen();
    void serve();

    QString name_;
    std::chrono::milliseconds waitForQuitting_;
    std::chrono::milliseconds waitForAnswer_;
    QLocalServer* server_ = nullptr;
    qint64 otherPid_ = 0;
    bool notAnswering_ = false;
    bool otherStopped_ = false;
    bool otherUnsound_ = false;
    int lock_ = -1;
    bool keepLockToExit_ = false;
};

} // namespace roza
