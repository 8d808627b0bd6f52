#pragma once

// A desktop service of a test's own on a bus of the test's own (PrivateSessionBus), served on a
// thread of its own, so that the main thread may ask it and wait, as the program does. Every call to
// its object is counted, then answered with what its answer makes of it, or held unanswered while
// that gives nothing (a service that hangs); held calls may be answered later.

#include "base/HandOff.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace roza {

class StandInService {
public:
    // The answer to a call, or nothing to hold it unanswered.
    using Answer = std::function<std::optional<QDBusMessage>(const QDBusMessage& call)>;

    // Holds every call.
    static std::optional<QDBusMessage> holdAll(const QDBusMessage&) { return std::nullopt; }

    StandInService(const QString& address, const QString& service, const QString& path, Answer answer = holdAll)
        : name_("roza-stand-in " + service), service_(service), path_(path) {
        object_.answer = std::move(answer);
        connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name_));
        object_.moveToThread(&thread_);
        thread_.start();
        ready_ = connection_->isConnected() && connection_->registerVirtualObject(path_, &object_) &&
                 connection_->registerService(service_);
    }
    ~StandInService() {
        if (connection_->isConnected()) {
            connection_->unregisterService(service_);
            connection_->unregisterObject(path_);
        }
        connection_.reset();
        QDBusConnection::disconnectFromBus(name_);
        // Back to this thread, so it goes with the rest. What the service's thread did comes before
        // what this one does next by std primitives, whose order ThreadSanitizer sees (Qt's blocking
        // call and QThread::wait order by locks it does not: tests/sanitizers/thread.supp).
        QThread* here = QThread::currentThread();
        std::promise<void> back;
        handOff([this](auto move) { QMetaObject::invokeMethod(&object_, std::move(move), Qt::QueuedConnection); },
                [this, here, &back] {
                    object_.moveToThread(here);
                    // Taken so that what the calls did under it comes first, and let go of before the
                    // promise is kept: from then on this thread touches nothing of the object's.
                    { std::lock_guard guard(object_.lock); }
                    back.set_value();
                });
        back.get_future().wait();
        thread_.quit();
        thread_.wait();
    }
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    // Whether it is on the bus under its name.
    bool ready() const { return ready_; }

    // From now on, calls are answered so.
    void answerWith(Answer answer) {
        std::lock_guard guard(object_.lock);
        object_.answer = std::move(answer);
    }
    // Answers the calls held so far.
    void answerHeld(const Answer& answer) {
        std::vector<QDBusMessage> held;
        {
            std::lock_guard guard(object_.lock);
            held.swap(object_.held);
        }
        for (const QDBusMessage& call : held)
            if (std::optional<QDBusMessage> reply = answer(call)) connection_->send(*reply);
    }

    // The calls it was sent, answered or not.
    int calls() const { return object_.calls.load(); }

    // Waits until every call sent on `bus` before it has been counted: its own question goes on the
    // same connection, so it arrives after them, and the service answers in order.
    bool settled(const QDBusConnection& bus) const {
        QDBusMessage ask = QDBusMessage::createMethodCall(service_, path_, kOwnInterface, "Settle");
        return bus.call(ask, QDBus::Block, 60000).type() == QDBusMessage::ReplyMessage;
    }

private:
    static constexpr const char* kOwnInterface = "org.roza.StandIn";

    struct Object : QDBusVirtualObject {
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            if (message.interface() == QLatin1String(kOwnInterface)) {
                connection.send(message.createReply());
                return true;
            }
            ++calls;
            std::lock_guard guard(lock);
            if (std::optional<QDBusMessage> reply = answer(message))
                connection.send(*reply);
            else
                held.push_back(message);
            return true;
        }

        std::mutex lock; // guards answer and held
        Answer answer;
        std::vector<QDBusMessage> held;
        std::atomic<int> calls{0};
    };

    QString name_;
    QString service_;
    QString path_;
    QThread thread_;
    Object object_;
    std::unique_ptr<QDBusConnection> connection_;
    bool ready_ = false;
};

} // namespace roza
