#pragma once

// The rail's title while a service is ready: "Ask AI" as a tool button whose menu lists the five
// most recent chats, each with its day or time, and "All chats", which shows the history list. The
// menu is the window's own drawn menu, 240 points wide, under the title (above it when there is
// more room there), kept 12 points inside the window.

#include "kit/menu/MenuEntry.h"
#include "kit/menu/MenuGeometry.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace roza {

class ChatScreenModel;
struct ChatSession;

namespace ChatTitleMenu {

inline constexpr double kWidth = 240;
inline constexpr std::size_t kMostChats = 5;

// Turned on only by the snapshot render of the open menu: the title opens its menu 0.4 s after it
// comes on screen.
bool& openOnAppear();

// The menu's entries now: up to five chats (those with messages, and the shown one even when
// empty), "No chats yet" when none, a separator and "All chats".
std::vector<MenuEntry> entries(ChatScreenModel& model, double now);
MenuEntry chatEntry(const ChatSession& chat, ChatScreenModel& model, double now);
// The value at the right of a chat's row: none without a time, "Yesterday", or the chat's time text.
std::optional<QString> valueText(std::optional<double> updated, double now);

// Where a card of `size` goes for the title at `anchor`, kept 12 points inside `bounds` (menu
// coordinates): below the title, or above it when below is short and above has more room.
MenuGeometry::Placed place(const QRectF& anchor, const QRectF& bounds, QSizeF size);

} // namespace ChatTitleMenu

class ChatTitleButton : public QWidget {
    Q_OBJECT
public:
    explicit ChatTitleButton(ChatScreenModel& model, QWidget* parent = nullptr);
    ~ChatTitleButton() override;

    bool menuOpen() const { return open_; }
    // Opens the menu under the title, unless the click that just closed it was on the title.
    void openMenu();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setOpen(bool open);
    // "Open" while its menu is open, else "Closed".
    QString openWord() const;

    ChatScreenModel& model_;
    bool open_ = false;
    bool hover_ = false;
    bool pressed_ = false;
};

} // namespace roza
