#pragma once

// One running copy per flavour and support folder. The first copy listens on a local socket named
// by the bundle id and the support folder; a second start finds it there, hands it "activate" and
// quits. A check or snapshot run in a throw-away home has a support folder of its own, so it never
// hands off to the user's copy.

#include <QObject>
#include <QString>

#include <filesystem>
#include <string>

class QLocalServer;

namespace roza {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket of a flavour's copy: in the user's runtime folder ($XDG_RUNTIME_DIR) when there is
    // one, else Qt's temporary folder.
    static QString socketName(const std::string& bundleId, const std::filesystem::path& supportFolder);
    // The running flavour's.
    static QString currentSocketName();

    explicit SingleInstance(QString name, QObject* parent = nullptr);

    // What a later start asks of the running copy: only whether it runs, to come forward, or to show
    // the Design Tokens window.
    enum class Request { hello, activate, showTokenSheet };

    // True when another copy answered: this copy should quit. That copy is asked to come forward
    // unless `activate` is false. Otherwise this copy now listens for later starts (or, when it
    // cannot, runs on alone).
    bool refuseSecondCopy(bool activate = true);
    // The same, handing the running copy `request`.
    bool refuseSecondCopy(Request request);
    // The process id the other copy gave, once refuseSecondCopy found one (0 if it gave none).
    qint64 otherProcessId() const { return otherPid_; }

    bool isListening() const;
    const QString& name() const { return name_; }

signals:
    // A later start asked this copy to come forward.
    void activateRequested();
    // A later start asked this copy to show the Design Tokens window.
    void tokenSheetRequested();

private:
    bool handOver(Request request);
    bool listen();
    void serve();

    QString name_;
    QLocalServer* server_ = nullptr;
    qint64 otherPid_ = 0;
};

} // namespace roza
