#pragma once

// The Ask AI rail at the right of the main window: the header (the title menu, or "History" with
// its back button, or the plain "Ask AI" before a service is ready; "New chat" and the close
// button), the middle that follows the phase (the set-up card, the thread or the history list), and the bottom with the
// starter questions and the composer. It keeps no state of its own: everything is read from the chat model, and the
// window's library reading and shown board are handed to the model's library box. Main thread only.

#include "UI/Chat/plain/ChatRailParts.h"

#include <QWidget>

#include <set>
#include <string>

namespace roza {

class AppModel;
class ChatComposer;
class ChatHistoryList;
class ChatScreenModel;
class ChatSetupCard;
class ChatStarters;
class ChatThreadView;
class ChatTitleButton;
class PanelButton;
class PanelTopLine;

class ChatRail : public QWidget {
    Q_OBJECT
public:
    ChatRail(ChatScreenModel& chat, AppModel& model, QWidget* parent = nullptr);
    ~ChatRail() override;

    // The labels (and row titles) the snapshot renders draw hovered without a pointer.
    static std::set<std::string>& forcedHover();
    static bool forcedHovered(const std::string& label) { return forcedHover().count(label) > 0; }

    ChatScreenModel& chat() const { return chat_; }
    const ChatRailParts& parts() const { return parts_; }

    // What a check reaches.
    PanelButton* closeButton() const { return close_; }
    PanelButton* newChatButton() const { return newChat_; }
    PanelButton* backButton() const { return back_; }
    ChatTitleButton* titleButton() const { return title_; }
    ChatSetupCard* setupCard() const { return setup_; }
    ChatStarters* starters() const { return starters_; }
    ChatComposer* composer() const { return composer_; }
    ChatThreadView* thread() const { return thread_; }
    ChatHistoryList* history() const { return history_; }

    // The close button's action: closes an open rail with the panel sound.
    void close();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Header;
    void refresh();
    void place();
    void handOver();

    ChatScreenModel& chat_;
    AppModel& model_;
    ChatRailParts parts_;
    Header* header_;
    PanelTopLine* topLine_;
    PanelButton* close_;
    PanelButton* newChat_;
    PanelButton* back_;
    ChatTitleButton* title_;
    ChatSetupCard* setup_;
    ChatThreadView* thread_;
    ChatHistoryList* history_;
    ChatStarters* starters_;
    ChatComposer* composer_;
};

} // namespace roza
