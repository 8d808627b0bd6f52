#include "UI/Kit/KeyMonitors.h"

#include <QCoreApplication>
#include <QObject>

#include <map>

namespace roza::KeyMonitors {

namespace {

std::map<Token, Handler>& handlers() {
    static std::map<Token, Handler> table;
    return table;
}
Token nextToken = 1;

class Filter : public QObject {
    const QKeyEvent* last_ = nullptr;
    quint64 lastTime_ = 0;

public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each key press reaches the filter once, on its way to the widget it was sent to.
        // A key the focused widget leaves alone travels on to its parents and passes here again:
        // the chain is asked only the first time.
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            auto& key = static_cast<QKeyEvent&>(*event);
            if (&key == last_ && key.timestamp() == lastTime_) return false;
            last_ = &key;
            lastTime_ = key.timestamp();
            if (offer(key)) return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

void installFilter() {
    static Filter* filter = nullptr;
    if (filter || !QCoreApplication::instance()) return;
    filter = new Filter;
    filter->moveToThread(QCoreApplication::instance()->thread());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace

Token add(Handler handler) {
    installFilter();
    const Token token = nextToken++;
    handlers()[token] = std::move(handler);
    return token;
}

void remove(Token token) { handlers().erase(token); }

std::size_t count() { return handlers().size(); }

bool offer(const QKeyEvent& event) {
    std::vector<Handler> chain;
    for (auto it = handlers().rbegin(); it != handlers().rend(); ++it) chain.push_back(it->second);
    for (auto& handler : chain)
        if (handler(event)) return true;
    return false;
}

} // namespace roza::KeyMonitors
