#include "kit/KeyMonitors.h"

#include <QCoreApplication>
#include <QObject>

#include <map>

namespace roza::KeyMonitors {

namespace {

std::map<Token, Handler>& handlers() {
    static std::map<Token, Handler> table;
    return table;
}
std::map<Token, ShortcutClaim>& claims() {
    static std::map<Token, ShortcutClaim> table;
    return table;
}
std::map<Token, KeyUpHandler>& keyUpHandlers() {
    static std::map<Token, KeyUpHandler> table;
    return table;
}
std::map<Token, MouseDownHandler>& mouseHandlers() {
    static std::map<Token, MouseDownHandler> table;
    return table;
}
Token nextToken = 1;

// Asks a table's entries newest first, each only if it is still in the table when its turn comes (an
// earlier one may have removed it, or the view behind it), and a copy of it, as it may remove itself
// while it runs; `ask` returns true to end the walk.
template <class Call, class Ask> bool walk(std::map<Token, Call>& table, Ask ask) {
    std::vector<Token> tokens;
    tokens.reserve(table.size());
    for (auto it = table.rbegin(); it != table.rend(); ++it) tokens.push_back(it->first);
    for (Token token : tokens) {
        const auto found = table.find(token);
        if (found == table.end()) continue;
        const Call call = found->second;
        if (ask(call)) return true;
    }
    return false;
}

class Filter : public QObject {
    const QKeyEvent* last_ = nullptr;
    quint64 lastTime_ = 0;
    const QKeyEvent* lastRelease_ = nullptr;
    quint64 lastReleaseTime_ = 0;
    const QMouseEvent* lastPress_ = nullptr;
    quint64 lastPressTime_ = 0;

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
        if (event->type() == QEvent::ShortcutOverride && !claims().empty() &&
            claimsShortcut(static_cast<QKeyEvent&>(*event))) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyRelease && watched->isWidgetType() && !keyUpHandlers().empty()) {
            auto& key = static_cast<QKeyEvent&>(*event);
            if (&key != lastRelease_ || key.timestamp() != lastReleaseTime_) {
                lastRelease_ = &key;
                lastReleaseTime_ = key.timestamp();
                offerKeyUp(key);
            }
        }
        // A press travels from the widget under the pointer to its parents: the first sight counts.
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && !mouseHandlers().empty()) {
            auto& press = static_cast<QMouseEvent&>(*event);
            if (&press != lastPress_ || press.timestamp() != lastPressTime_) {
                lastPress_ = &press;
                lastPressTime_ = press.timestamp();
                offerMouseDown(press);
            }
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
    return walk(handlers(), [&](const Handler& handler) { return handler(event); });
}

Token addShortcutClaim(ShortcutClaim claim) {
    installFilter();
    const Token token = nextToken++;
    claims()[token] = std::move(claim);
    return token;
}

void removeShortcutClaim(Token token) { claims().erase(token); }

bool claimsShortcut(const QKeyEvent& event) {
    return walk(claims(), [&](const ShortcutClaim& claim) { return claim(event); });
}

Token addKeyUp(KeyUpHandler handler) {
    installFilter();
    const Token token = nextToken++;
    keyUpHandlers()[token] = std::move(handler);
    return token;
}

void removeKeyUp(Token token) { keyUpHandlers().erase(token); }

void offerKeyUp(const QKeyEvent& event) {
    walk(keyUpHandlers(), [&](const KeyUpHandler& handler) {
        handler(event);
        return false;
    });
}

Token addMouseDown(MouseDownHandler handler) {
    installFilter();
    const Token token = nextToken++;
    mouseHandlers()[token] = std::move(handler);
    return token;
}

void removeMouseDown(Token token) { mouseHandlers().erase(token); }

void offerMouseDown(const QMouseEvent& event) {
    walk(mouseHandlers(), [&](const MouseDownHandler& handler) {
        handler(event);
        return false;
    });
}

bool modifierAlone(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace roza::KeyMonitors
