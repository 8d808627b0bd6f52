#pragma once

// The one-line input bar at the foot of the Ask AI rail: the question field, the dictate button
// that turns into the stop button while an answer streams, and the send button. It keeps only its
// focus; the text, the streaming and every action are the chat model's. Return in the field sends.

#include "kit/design/Colours.h"

#include <QPainterPath>
#include <QWidget>

namespace roza {

class ChatScreenModel;
class FocusStop;
class PanelButton;
class PlaceholderField;

// The look of the composer's two small buttons by state.
struct GlyphButtonStyle {
    bool primary = false;
    bool enabled = true;
    bool hover = false; // already false while disabled

    const ColourToken& ink() const;
    // The plate behind the glyph; none for a resting or disabled plain button.
    const ColourToken* fill(bool pressed) const;
    // A disabled plain button fades; a disabled primary one shows its disabled fill instead.
    double opacity() const { return primary || enabled ? 1 : 0.45; }
    static constexpr double corner = 4;
    static constexpr double side = 28;
};

class ChatComposer : public QWidget {
    Q_OBJECT
public:
    static constexpr double barHeight = 36;
    static constexpr double mostWidth = 600;
    static constexpr double corner = 8;

    explicit ChatComposer(ChatScreenModel& model, QWidget* parent = nullptr);
    ~ChatComposer() override;

    // Set only by the snapshot screens: the focus border drawn without focus.
    static bool& forcedRing();
    // The send arrow in its 12 × 14 design box, parsed once from its SVG path data.
    static const QPainterPath& sendArrow();

    PlaceholderField* field() const { return field_; }
    PanelButton* dictateButton() const { return dictate_; }
    PanelButton* sendButton() const { return send_; }
    bool typing() const;
    // The bar's frame in the room the rail offers it: at most 600 wide, centred. The composer is
    // placed on it, so what it reports and takes clicks on is the bar and nothing beside it.
    static QRectF barIn(const QRectF& offered);
    // The bar's frame inside the composer: the whole of it.
    QRectF bar() const;

    // Sends what the field holds (Return, the send button or its stop).
    void send();
    void stopOrDictate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    ChatScreenModel& model_;
    PlaceholderField* field_;
    PanelButton* dictate_;
    PanelButton* send_;
    FocusStop* fieldStop_ = nullptr;
};

} // namespace roza
