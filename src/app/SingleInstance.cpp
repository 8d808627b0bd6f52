#include "app/SingleInstance.h"

#include "app/QuitOnSignal.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "platform/Places.h"
#include "prefs/Channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace roza {

namespace {

// What a later start sends: "activate" asks this copy to come forward, "hello" only asks whether
// it runs, "show-token-sheet" asks for the Design Tokens window. Each is answered with this copy's
// process id.
constexpr char activateLine[] = "activate\n";
constexpr char helloLine[] = "hello\n";
constexpr char tokenSheetLine[] = "show-token-sheet\n";

const char* lineOf(SingleInstance::Request request) {
    switch (request) {
    case SingleInstance::Request::hello:
        return helloLine;
    case SingleInstance::Request::activate:
        return activateLine;
    case SingleInstance::Request::showTokenSheet:
        return tokenSheetLine;
    }
    return helloLine;
}

// The process at the other end of a connection: for an accepted one the start that connected, for
// one made the copy that listens (as it was when it began to listen).
std::optional<ucred> peerOf(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials;
}

// The start at the other end of an accepted connection must be this user: the socket's folder and
// file rights already keep others out; this holds even where they do not.
bool peerIsThisUser(const QLocalSocket& socket) {
    const auto peer = peerOf(socket);
    return peer && peer->uid == getuid();
}

// Whether the process is stopped (SIGSTOP, or held by a debugger): the state that follows the command
// name, which may hold blanks and parentheses, in /proc/<pid>/stat.
bool processIsStopped(pid_t pid) {
    const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) return false;
    const char state = (*stat)[close + 2];
    return state == 'T' || state == 't';
}

// The longest path a socket of the local server may have: the kernel takes 107 bytes, and the server
// binds first in a folder it makes beside the name (the name and six letters more, then "/s") and then
// moves the socket into place.
constexpr std::size_t longestSocketPath = sizeof(sockaddr_un::sun_path) - 1 - 8;

// The folder of the socket named `name` and of its lock, this user's alone, whose path leaves the
// socket's short enough: the runtime folder when it is one, else "roza-<user id>" made in the
// temporary folder (in /tmp when the temporary folder's path is too long), else in the cache folder.
// Anywhere another user can write, they could hold the lock (every start would wait for it), put a link
// at its name (a start would make a file where it points) or listen on the socket's name (a start would
// hand its request to them and quit); a folder of that name that another user made first is passed
// over, so that the one copy still runs.
std::optional<std::filesystem::path> ownFolder(const std::string& name) {
    const auto fits = [&](const std::filesystem::path& folder) {
        return folder.string().size() + 1 + name.size() <= longestSocketPath;
    };
    const auto runtime = Environment::value("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty() && (*runtime)[0] == '/' && fits(*runtime) && isPrivateFolder(*runtime))
        return std::filesystem::path(*runtime);
    // One name for every start of this user, so that each finds the others; made 0700 by this user.
    // One that is there already and is not this user's alone was planted, or opened: it is refused,
    // never repaired, as its contents may be anyone's.
    const std::string own = "roza-" + std::to_string(::geteuid());
    std::filesystem::path temporary = std::filesystem::path(QFile::encodeName(QDir::tempPath()).toStdString()) / own;
    if (!fits(temporary)) temporary = std::filesystem::path("/tmp") / own;
    const std::filesystem::path caches = Places::caches();
    for (const auto& folder : {temporary, caches / own}) {
        if (!fits(folder)) continue;
        std::error_code error;
        if (folder.parent_path() == caches) std::filesystem::create_directories(caches, error);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "[launch] cannot make %s (%s)\n", folder.c_str(), std::strerror(errno));
            continue;
        }
        if (isPrivateFolder(folder)) return folder;
        std::fprintf(stderr,
                     "[launch] %s is not a folder of this user's alone (a link, another user's, or open to others)\n",
                     folder.c_str());
    }
    std::fprintf(stderr, "[launch] no folder of this user's alone can hold the single-instance socket: this copy runs "
                         "alone, without it\n");
    return std::nullopt;
}

// The lock file this process claimed last, which it takes away as it ends (letGoAtExit).
std::mutex claimedGuard;
std::string& claimedLockFile() {
    static std::string path;
    return path;
}

} // namespace

QString SingleInstance::socketName(const std::string& bundleId, const std::filesystem::path& supportFolder) {
    // The support folder's digest keeps the name short enough for a socket path.
    const std::string name = bundleId + "-" + sha256Hex(supportFolder.lexically_normal().string()).substr(0, 16);
    const auto folder = ownFolder(name);
    if (!folder) return {};
    return QString::fromStdString((*folder / name).string());
}

QString SingleInstance::currentSocketName() {
    const Channel channel = Channel::current();
    return socketName(channel.id, channel.supportFolder());
}

SingleInstance::SingleInstance(QString name, QObject* parent, std::chrono::milliseconds waitForQuitting,
                               std::chrono::milliseconds waitForAnswer)
    : QObject(parent), name_(std::move(name)), waitForQuitting_(waitForQuitting), waitForAnswer_(waitForAnswer) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->thread() != thread()) return; // a start being tried on a thread
    // Asked to quit: a start from then on finds no one to hand over to, before the windows go.
    application->installEventFilter(this);
    // The run has ended: a start waits for the lock, which the kernel lets go of as the process
    // ends, after the last of its writes.
    connect(application, &QCoreApplication::aboutToQuit, this, [this] {
        giveUp();
        keepLockToExit_ = true;
    });
}

bool SingleInstance::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && server_) {
        giveUp();
        // A window that refused to close keeps the run going: this copy answers again.
        QTimer::singleShot(0, this, [this] {
            if (!keepLockToExit_ && !server_ && lock_ >= 0) listen();
        });
    }
    return false;
}

SingleInstance::~SingleInstance() {
    if (lock_ < 0 || keepLockToExit_) return;
    // The lock file goes while it is still held, so that no start takes a lock on it after.
    ::unlink(QFile::encodeName(lockPath()).constData());
    ::close(lock_);
}

void SingleInstance::letGoAtExit() {
    std::lock_guard guard(claimedGuard);
    if (!claimedLockFile().empty()) ::unlink(claimedLockFile().c_str());
}

QString SingleInstance::lockPath() const {
    // Beside the socket, where the local server puts a bare name.
    const QString socket = QDir::isAbsolutePath(name_) ? name_ : QDir::tempPath() + u'/' + name_;
    return socket + QStringLiteral(".lock");
}

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

SingleInstance::HandOver SingleInstance::handOver(Request request) {
    // Made first: on a thread of no event loop yet, it makes the thread's dispatcher, which the
    // socket's notifiers need.
    QEventLoop wait;
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(1000)) return HandOver::none;
    // Whoever listens here must be this user; the kernel names its process even while it cannot answer.
    const auto peer = peerOf(socket);
    if (!peer || peer->uid != getuid()) return HandOver::none;
    otherPid_ = peer->pid;
    socket.write(lineOf(request));
    socket.waitForBytesWritten(1000);
    // A copy that runs answers at once: its main thread serves the socket. A copy that is quitting
    // closed the socket first thing, dropping a connection already queued for it unanswered (so this
    // took nothing), and then holds only the lock until its process ends, which claim() waits for.
    // A copy that keeps the socket and leaves the request unanswered is stopped, which its state
    // tells at once, or stuck on its main thread: either is given up on after the answer wait at most,
    // rather than waited for as for a copy that quits or taken as having come forward. The request
    // stays in its socket: a copy that goes on later still comes forward.
    // The wait runs this thread's events, so a copy served on the same thread answers too.
    QTimer deadline, stopped;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
    connect(&stopped, &QTimer::timeout, &wait, [&] {
        if (processIsStopped(peer->pid)) wait.quit();
    });
    connect(&socket, &QLocalSocket::readyRead, &wait, [&] {
        if (socket.canReadLine()) wait.quit();
    });
    connect(&socket, &QLocalSocket::disconnected, &wait, &QEventLoop::quit);
    if (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !processIsStopped(peer->pid)) {
        deadline.start(waitForAnswer_);
        stopped.start(100);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState) return HandOver::none;
        otherStopped_ = processIsStopped(peer->pid);
        return HandOver::notAnswering;
    }
    // A copy answers with its own process id, the one the kernel names for it, and nothing else;
    // anything other is no copy's answer, and was not taken as a hand-over.
    const QByteArray answer = socket.readLine(32);
    bool number = false;
    const qint64 pid = answer.endsWith('\n') ? answer.chopped(1).toLongLong(&number) : 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    if (number && pid > 0 && pid != peer->pid) {
        std::fprintf(stderr, "[launch] process %lld at %s answered as process %lld, which it is not\n",
                     static_cast<long long>(otherPid_), name_.toLocal8Bit().constData(), static_cast<long long>(pid));
        return HandOver::unsound;
    }
    if (!number || pid <= 0) {
        QByteArray shown = answer.trimmed();
        for (char& c : shown)
            if (c < ' ' || c > '~') c = '?';
        std::fprintf(stderr, "[launch] process %lld at %s answered \"%s\", which no copy gives\n",
                     static_cast<long long>(otherPid_), name_.toLocal8Bit().constData(), shown.constData());
        return HandOver::unsound;
    }
    return HandOver::answered;
}

bool SingleInstance::listen() {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_)) {
        delete server;
        return false;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return true;
}

bool SingleInstance::refuseSecondCopy(bool activate) {
    return refuseSecondCopy(activate ? Request::activate : Request::hello);
}

SingleInstance::Claim SingleInstance::claim(Request request) {
    const QByteArray path = QFile::encodeName(lockPath());
    const auto deadline = std::chrono::steady_clock::now() + waitForQuitting_;
    for (;;) {
        const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) return Claim::noLockFile;
        for (;;) {
            if (::flock(file, LOCK_EX | LOCK_NB) == 0) break;
            const int error = errno;
            if (error != EWOULDBLOCK && error != EINTR) {
                ::close(file);
                return Claim::noLockFile;
            }
            // The program was told to end meanwhile: it waits no longer.
            if (QuitOnSignal::heardBeforeTheRun()) {
                ::close(file);
                return Claim::ended;
            }
            // Held by a copy that is quitting, or by one that has just started and listens any moment.
            if (const HandOver handed = handOver(request); handed != HandOver::none) {
                ::close(file);
                return handed == HandOver::answered       ? Claim::handedOver
                       : handed == HandOver::notAnswering ? Claim::notAnswering
                                                          : Claim::unsound;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(file);
                return Claim::stillQuitting;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A copy that ended took its lock file away before it let go (letGoAtExit): the lock taken is
        // on that file, and the claim is on the file at the name now, made anew.
        struct stat held {
        }, named{};
        if (::fstat(file, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            lock_ = file;
            std::lock_guard guard(claimedGuard);
            claimedLockFile() = path.toStdString();
            return Claim::held;
        }
        ::close(file);
    }
}

bool SingleInstance::refuseSecondCopy(Request request) {
    notAnswering_ = otherStopped_ = otherUnsound_ = false;
    otherPid_ = 0;
    if (name_.isEmpty() || isListening()) return false; // no folder for the socket (socketName said so): alone
    // What holds the socket and cannot be handed the request: said so, and this start does not run.
    const auto notAnswering = [this](bool unsound) {
        notAnswering_ = true;
        otherUnsound_ = unsound;
        if (unsound)
            std::fprintf(stderr, "[launch] the copy running as process %lld holds %s and gives no answer of a copy\n",
                         static_cast<long long>(otherPid_), name_.toLocal8Bit().constData());
        else if (otherStopped_)
            std::fprintf(stderr,
                         "[launch] the copy running as process %lld holds %s and is not answering: it is stopped\n",
                         static_cast<long long>(otherPid_), name_.toLocal8Bit().constData());
        else
            std::fprintf(stderr,
                         "[launch] the copy running as process %lld holds %s and is not answering after %.1f s\n",
                         static_cast<long long>(otherPid_), name_.toLocal8Bit().constData(),
                         double(waitForAnswer_.count()) / 1000);
        return true;
    };
    // An answer no copy gives is taken from a copy only while the lock is held (claim() tells); from
    // whatever listens at the socket's name without it, it is no copy's, and this start takes the name.
    const HandOver first = handOver(request);
    if (first == HandOver::answered) return true;
    if (first == HandOver::notAnswering) return notAnswering(false);
    switch (claim(request)) {
    case Claim::handedOver:
    case Claim::ended:
        return true;
    case Claim::notAnswering:
        return notAnswering(false);
    case Claim::unsound:
        return notAnswering(true);
    case Claim::held:
        break;
    case Claim::stillQuitting:
        std::fprintf(stderr,
                     "[launch] the copy that is quitting still holds %s after %.1f s: this one runs beside it\n",
                     lockPath().toLocal8Bit().constData(), double(waitForQuitting_.count()) / 1000);
        break;
    case Claim::noLockFile:
        // Without the lock, two starts at once settle it on the socket: the one that listens first runs.
        if (listen()) return false;
        if (const HandOver again = handOver(request); again == HandOver::answered)
            return true;
        else if (again == HandOver::notAnswering)
            return notAnswering(false);
        break;
    }
    // Whoever held the lock before has stopped listening: a socket still there is left from a copy
    // that ended without closing it, or is no copy's.
    QLocalServer::removeServer(name_);
    if (!listen()) {
        std::fprintf(stderr, "[launch] cannot listen on %s: later starts open a window of their own\n",
                     name_.toLocal8Bit().constData());
        // Later starts find no one to hand over to; they need not wait for this copy either.
        if (lock_ >= 0) ::close(lock_);
        lock_ = -1;
    }
    return false;
}

void SingleInstance::giveUp() {
    delete server_; // closes the socket and removes its file
    server_ = nullptr;
}

void SingleInstance::serve() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(64);
                if (line != activateLine && line != helloLine && line != tokenSheetLine) continue;
                socket->write(QByteArray::number(QCoreApplication::applicationPid()) + "\n");
                socket->flush();
                if (line == activateLine) emit activateRequested();
                if (line == tokenSheetLine) emit tokenSheetRequested();
            }
            // A peer that sends more than a line without ending it is not a copy of this program.
            if (socket->bytesAvailable() > 64) socket->abort();
        });
    }
}

} // namespace roza
