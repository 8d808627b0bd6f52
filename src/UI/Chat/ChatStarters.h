#pragma once

// The invitation and the ready-made questions a blank chat shows above the composer; a click on a
// question sends it at once. The rows are painted by the block, each lit under the pointer (or when
// its title is forced hovered) with a plate behind it.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace roza {

class ChatScreenModel;

class ChatStarters : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowHeight = 32;
    static constexpr double rowGap = 2;
    // The questions, in order.
    static const std::vector<std::string>& questions();

    explicit ChatStarters(ChatScreenModel& model, QWidget* parent = nullptr);

    // The block's height: the invitation, 12 points, the rows and the 16 points below.
    static double blockHeight();
    // The row's frame in the block, for a block of this width.
    QRectF rowFrame(std::size_t row) const;
    std::optional<std::size_t> hoveredRow() const { return hover_; }
    bool lit(std::size_t row) const;
    // What a click on the row does.
    void sendRow(std::size_t row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::optional<std::size_t> rowAt(QPointF point) const;
    double rowsTop() const;

    ChatScreenModel& model_;
    std::optional<std::size_t> hover_;
};

} // namespace roza
