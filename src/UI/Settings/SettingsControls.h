#pragma once

// The pieces every settings pane is built from: a titled section, the rounded card of rows, one
// row (title, sub line, control), the green "allowed" line, a small badge, and the settings
// button. A pane stacks sections; a section holds cards; a card holds rows, the first marked
// `first`. A row flashes while the settings model highlights its anchor.

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/Fade.h"

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace roza {

class SettingsModel;
class ScreenText;

// A heading with an optional glyph and sub line over its cards, in a column at most 576 wide
// centred in the width offered. Without a title there is no header at all.
class SettingsSection : public QWidget {
public:
    static constexpr double columnWidth = 576;
    SettingsSection(std::optional<QString> title, const IconDrawing* icon, std::optional<QString> sub, QWidget* content,
                    QWidget* parent = nullptr);
    bool hasHeader() const { return header_ != nullptr; }

private:
    QWidget* header_ = nullptr;
};

class SettingsRow;

// The rounded container of rows: corner 12, the card fill, no border; a flashed row's fill follows
// its corners.
class SettingsCard : public QWidget {
public:
    explicit SettingsCard(QWidget* parent = nullptr);
    void addRow(SettingsRow* row);
    void addWidget(QWidget* widget);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A titled row of a card: the title and its line, the control beside them or, stacked, under them (a
// control whose width grows, as a progress bar does, then takes the row's whole width).
class SettingsRow : public QWidget {
public:
    struct Options {
        std::optional<QString> sub;
        const ColourToken* subColour = &Colours::gray10;
        std::optional<std::string> anchor;
        bool first = false;
        bool stacked = false;
        double stackGap = 16;
        bool topAligned = false;
        QWidget* leading = nullptr;
        QWidget* below = nullptr;
    };
    SettingsRow(SettingsModel* settings, QString title, Options options, QWidget* control, QWidget* parent = nullptr);

    // The identity the pane scrolls to: the anchor, else the title.
    std::string identity() const;
    const std::optional<std::string>& anchor() const { return options_.anchor; }
    bool first() const { return options_.first; }
    bool highlighted() const;
    // The flash's opacity now (0 … 1).
    double highlightOpacity() const { return highlight_.value(); }
    void setSub(const std::optional<QString>& sub);
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    const std::optional<QString>& sub() const { return options_.sub; }
    QWidget* control() const { return control_; }

protected:
    void paintEvent(QPaintEvent*) override;
    // The row lays its title block out at its preferred height: a sub line that wraps asks for the
    // lines it takes at the width it got.
    void resizeEvent(QResizeEvent*) override;

private:
    void follow();
    void fitSub();

    QPointer<SettingsModel> settings_;
    QString title_;
    Options options_;
    QWidget* control_;
    ScreenText* titleText_ = nullptr;
    ScreenText* subText_ = nullptr;
    bool lit_ = false;
    // The flash: in and out over 0.2 s on the glide curve, repainting the card under the row.
    WidgetFade highlight_;
};

// A green line with the check glyph: "Allowed".
class SettingsCheck : public QWidget {
public:
    explicit SettingsCheck(QString text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

class SettingsBadge : public QWidget {
public:
    enum class Tone { info, danger };
    SettingsBadge(QString text, Tone tone, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The capsule drawn in a view of its own (a list that paints its rows).
    static QSizeF sizeFor(const QString& text);
    static void paint(QPainter& painter, const QRectF& box, const QString& text, Tone tone);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    Tone tone_;
};

// The settings panes' button: 28 high, a capsule (or a square of corner 8 at least 28 wide), in
// the fill of its kind by state; 0.45 opacity while disabled.
class SettingsButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, ghost };
    SettingsButton(QString title, Kind kind, bool square = false, QWidget* parent = nullptr);
    void setIcon(const IconDrawing* icon) { icon_ = icon; }
    // A label that is a glyph alone (a row's "more" button): 16 points, centred, in the secondary
    // ink, with no title and no pull towards the leading side.
    void setGlyph(const IconDrawing* glyph) { glyph_ = glyph; }
    const IconDrawing* glyph() const { return glyph_; }
    void setActive(bool active);
    void setKind(Kind kind);
    // The fill by state, pressed before hovered; none for a ghost at rest.
    static const ColourToken* fill(Kind kind, bool pressed, bool hovered, bool active);
    bool hovered() const { return hover_; }
    // How far the hover fill has come, 0 to 1: it eases in and out over 0.08 s.
    double hoverFraction() const { return hoverFade_.value(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QPainterPath shape() const;

    Kind kind_;
    bool square_;
    bool active_ = false;
    bool hover_ = false;
    WidgetFade hoverFade_;
    const IconDrawing* icon_ = nullptr;
    const IconDrawing* glyph_ = nullptr;
};

// The panes' one-line field, plain or secure: a placeholder while it is empty, inset 8 (12 from a
// height of 36), filled by focus, then hover, then its resting colour, with an optional 1-point
// ring; Return runs `onSubmit`. With `startsFocused` it takes the keyboard on the next turn after
// it comes on screen.
class SettingsField : public QWidget {
public:
    struct Options {
        QString placeholder;
        bool secure = false;
        double height = 28;
        TextStyle style = TextStyle::body;
        const ColourToken* ink = &Colours::gray12;
        const ColourToken* rest = &Colours::fillRest;
        bool trailing = false;
        const ColourToken* ring = nullptr;
        QString accessibility;
        bool startsFocused = false;
        std::function<void()> onSubmit;
    };
    SettingsField(QString text, std::function<void(const QString&)> changed, Options options,
                  QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* editor() const { return editor_; }
    const QString& placeholder() const { return options_.placeholder; }
    bool placeholderShown() const;
    // The fill for a state: focus wins over hover.
    static const ColourToken& fillFor(const ColourToken& rest, bool focused, bool hovered);
    static double sideInset(double height) { return height < 36 ? 8 : 12; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Options options_;
    QLineEdit* editor_;
    bool hover_ = false;
};

} // namespace roza
