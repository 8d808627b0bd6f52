#pragma once

// The still screens of the Ask AI rail for the named snapshot renders ("chat-" names): a canned
// kit in place of the coordinator's chat model, filled for the name (sample chats, a thread, hovered
// controls, typed text, the open title menu, the history, a streaming answer, or three questions
// answered and logged). Nothing talks to a real service or changes the library.

#include "chat/ChatSession.h"
#include "selftest/FakeChatTransport.h"

#include <string>
#include <vector>

class QWidget;

namespace roza::ChatScreens {

// Prepares the screen of the snapshot window `name` in the main window and gives the seconds the
// render waits before its picture. Main thread.
double prepareChat(QWidget* window, const std::string& name);

// The six sample chats: two today, one yesterday and three earlier.
std::vector<ChatSession> sampleChatSessions();
// One chat of a question and its answer, updated at that many days before today at that time.
ChatSession sampleSession(const std::string& question, const std::string& answer, int daysAgo, int hour, int minute);
// The reply of every request: the canned answer for it with `answers`, else three fixed pieces,
// held open `holdSeconds` when above 0.
SelfTest::FakeChatTransport::Reply cannedChatReply(const ChatRequest& request, bool answers, double holdSeconds);

} // namespace roza::ChatScreens
