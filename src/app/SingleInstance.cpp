#include "app/SingleInstance.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "prefs/Channel.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>

#include <sys/socket.h>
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

// The peer of an accepted connection must be this user: the socket's file rights already keep
// others out; this holds even where the folder's rights do not.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == getuid();
}

} // namespace

QString SingleInstance::socketName(const std::string& bundleId, const std::filesystem::path& supportFolder) {
    // The support folder's digest keeps the name short enough for a socket path.
    const std::string name = bundleId + "-" + sha256Hex(supportFolder.lexically_normal().string()).substr(0, 16);
    const auto runtime = Environment::value("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime && !runtime->empty() && (*runtime)[0] == '/' && std::filesystem::is_directory(*runtime, error))
        return QString::fromStdString((std::filesystem::path(*runtime) / name).string());
    return QString::fromStdString(name);
}

QString SingleInstance::currentSocketName() {
    const Channel channel = Channel::current();
    return socketName(channel.id, channel.supportFolder());
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

bool SingleInstance::handOver(Request request) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(1000)) return false;
    socket.write(lineOf(request));
    socket.waitForBytesWritten(1000);
    // A copy that is busy still counts as running; its id is only for the log.
    if (socket.waitForReadyRead(1000) && socket.canReadLine()) otherPid_ = socket.readLine(32).trimmed().toLongLong();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    return true;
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

bool SingleInstance::refuseSecondCopy(Request request) {
    if (isListening()) return false;
    if (handOver(request)) return true;
    if (listen()) return false;
    // Another start may have begun listening since: hand over to it. Otherwise the socket is left
    // from a copy that ended without closing it.
    if (handOver(request)) return true;
    QLocalServer::removeServer(name_);
    if (!listen())
        std::fprintf(stderr, "[launch] cannot listen on %s: later starts open a window of their own\n",
                     name_.toLocal8Bit().constData());
    return false;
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
