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

    // True when another copy answered: this copy should quit. That copy is asked to come forward
    // unless `activate` is false. Otherwise this copy now listens for later starts (or, when it
    // cannot, runs on alone).
    bool refuseSecondCopy(bool activate = true);
    // The process id the other copy gave, once refuseSecondCopy found one (0 if it gave none).
    qint64 otherProcessId() const { return otherPid_; }

    bool isListening() const;
    const QString& name() const { return name_; }

signals:
    // A later start asked this copy to come forward.
    void activateRequested();

private:
    bool handOver(bool activate);
    bool listen();
    void serve();

    QString name_;
    QLocalServer* server_ = nullptr;
    qint64 otherPid_ = 0;
};

} // namespace roza
