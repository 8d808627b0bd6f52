#pragma once

// The history of chats the Ask AI rail shows in place of the thread: a search field over the chats
// (the model's history query), the chats that match by day ("Today", "Yesterday", "Earlier") under a
// gliding hover highlight, or a line saying there are none. A click on a row opens its chat and
// leaves the history; while the pointer is on a row its time gives way to a bin that deletes the
// chat at once. Main thread only.

#include "chat/ChatSession.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "UI/Chat/GlidingRows.h"

#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace roza {

class ChatScreenModel;
class FillField;
class PanelButton;
class ThumbScroll;

class HistoryRow : public GlidingRow {
public:
    static constexpr double kVertical = 8, kSide = 6, kCorner = 8, kBin = 28;

    HistoryRow(ChatSession session, bool current, double now, std::function<void()> open, std::function<void()> remove,
               QWidget* parent = nullptr);

    const ChatSession& session() const { return session_; }
    bool current() const { return current_; }
    // Opens the row's chat, as a click on the row does.
    void open() const {
        if (open_) open_();
    }
    bool lit() const { return lit_; }
    // How far the row has swapped to its lit look: 0 shows the time, 1 the bin, in between both fade.
    double litAmount() const { return litFade_.value(); }
    const std::optional<std::string>& timeText() const { return time_; }
    const std::optional<std::string>& preview() const { return preview_; }
    PanelButton* bin() const { return bin_; }

    void setLit(bool lit, bool atOnce) override;
    double rowHeight(double width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Shows the swap where it has got to; the bin leaves the tree once it has faded out.
    void showFade();

    ChatSession session_;
    bool current_;
    bool lit_ = false;
    Fade litFade_;
    QTimer fadeTick_;
    bool pressed_ = false;
    std::optional<std::string> time_, preview_;
    // The row's texts laid out once for a width, drawn on every paint.
    struct Lines {
        double width = -1;
        std::optional<TextStyle::Line> title, preview;
        std::optional<TextStyle::EqualDigitsLine> timeText;
        double timeWidth = 0;
    };
    const Lines& lines();
    Lines lines_;
    std::function<void()> open_;
    PanelButton* bin_;
};

class ChatHistoryList : public QWidget {
public:
    explicit ChatHistoryList(ChatScreenModel& chat, QWidget* parent = nullptr);

    FillField* searchField() const { return search_; }
    GlidingRows* rows() const { return rows_; }
    ThumbScroll* scroll() const { return scroll_; }
    // The line shown when no chat matches; empty while there are rows.
    const QString& emptyText() const { return empty_; }
    // That line as drawn, in at most two lines.
    TextStyle::Block emptyLines() const;
    HistoryRow* row(const std::string& id) const;

    // Opening a chat: it becomes the shown one and the history closes. Nothing is saved.
    void open(const std::string& id);
    // Reads the model again: the sections at the present time.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();
    // Where the empty list's note is drawn, at most two lines.
    QRectF emptyFrame() const;

    ChatScreenModel& chat_;
    FillField* search_;
    ThumbScroll* scroll_;
    GlidingRows* rows_;
    QString empty_;
};

} // namespace roza
