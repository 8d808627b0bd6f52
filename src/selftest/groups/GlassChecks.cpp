// The glass group: blur only behind glass cards and menu cards, no glass ink anywhere, the opaque,
// see-through and dark tokens as the design wants them, shadows only where they belong, and a single
// click enough for every toolbar-style button.

#include "desktop/EventSynth.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/FrostBackdrop.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/SurfaceRecord.h"
#include "kit/design/TextStyle.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/ToastView.h"
#include "selftest/ColourIn.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/FullView/ViewerParts.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Toolbar/plain/ToolbarLayout.h"
#include "UI/Toolbar/ToolbarStyles.h"

#include <QBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

// What one scan of a sample found.
struct GlassScan {
    int backdrops = 0;
    int inked = 0;
    int plain = 0;
    bool noGlass() const { return backdrops == 0 && inked == 0 && plain > 0; }
};

// A widget of a fixed size that paints itself with a function of its painter and bounds.
class PaintedSample : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QRectF&, QWidget&)>;
    PaintedSample(QSize size, Paint paint) : paint_(std::move(paint)) {
        setFixedSize(size);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()), *this);
    }

private:
    Paint paint_;
};

QSize paddedText(const TextStyle& style, const QString& text, double padding) {
    return {int(std::ceil(style.width(text) + 2 * padding)), int(std::ceil(style.lineHeight + 2 * padding))};
}

void drawText(QPainter& painter, const TextStyle& style, const QRectF& bounds, const QString& text, double padding) {
    style.draw(painter, bounds.adjusted(padding, padding, -padding, -padding), text, Colours::gray12.color());
}

// The six toolbar-style buttons, by name, top to bottom in a column: the tool button, the icon button,
// the ask and panel buttons side by side, the library pill and the canvas tool on its card. Each runs
// `tap` with its name.
QWidget* raisedButtonRow(const std::function<void(const std::string&)>& tap) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignCenter);

    const QString layoutWords = QStringLiteral("Layout");
    const ToolButtonStyle toolStyle{};
    auto* tool = new PanelButton(
        [toolStyle, layoutWords](QPainter& painter, const QRectF& rect, const PanelButton& self) {
            paintToolButton(painter, rect, toolStyle, toolStyle.look(self.pressed(), self.hovering()),
                            IconDrawing::navLayout(), layoutWords, toolLabelInk(false, false));
        },
        [tap] { tap("tool"); });
    const auto insets = toolStyle.insets();
    tool->setFixedSize(
        int(std::ceil(insets.leading + ToolbarLayout::toolLabelWidth(false, toolWordsStyle(false).width(layoutWords)) +
                      insets.trailing)),
        int(ToolbarLayout::buttonHeight));
    tool->setObjectName("tool");

    const auto iconButton = [&](const char* name, const IconDrawing& glyph, bool on) {
        const ToolbarIconButtonStyle style{on, std::nullopt, false, 32};
        auto* button = new PanelButton(
            [style, &glyph](QPainter& painter, const QRectF& rect, const PanelButton& self) {
                paintRoundIconButton(painter, rect, style.look(self.pressed(), self.hovering()), glyph,
                                     QRectF(rect.center() - QPointF(9, 9), QSizeF(18, 18)));
            },
            [tap, name] { tap(name); });
        button->setFixedSize(int(style.size()), int(style.size()));
        button->setObjectName(name);
        return button;
    };

    auto* pair = new QWidget;
    auto* pairLayout = new QHBoxLayout(pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->addWidget(iconButton("ask", IconDrawing::navSparkle(), true));
    pairLayout->addWidget(iconButton("panel", IconDrawing::sidebarLeft(), false));

    // The library pill: the library glyph padded 8 on the raised face, at rest, under the pointer or held.
    auto* pill = new PanelButton(
        [](QPainter& painter, const QRectF& rect, const PanelButton& self) {
            const RaisedState state = self.pressed()    ? RaisedState::pressed
                                      : self.hovering() ? RaisedState::hover
                                                        : RaisedState::rest;
            DesignSystem::raisedFace(painter, rect, InsettableShape::capsule(), true, state);
            Icon{IconDrawing::navLibrary(), 16, true}.paint(painter, rect.adjusted(8, 8, -8, -8),
                                                            Colours::secondaryInk.color());
        },
        [tap] { tap("pill"); });
    pill->setFixedSize(32, 32);
    pill->setObjectName("pill");

    // The canvas tool: a ghost button on the tools' card, padded 4.
    auto* card = new PaintedSample(QSize(36, 36), [](QPainter& painter, const QRectF& rect, QWidget&) {
        DesignSystem::cardSurface(painter, rect, 999);
    });
    auto* canvas = new GhostButton(
        {{28, 28}, 999, 0.92, false, true, nullptr},
        [](QPainter& painter, const QRectF& bounds) {
            Icon{IconDrawing::cursor(), 16, true}.paint(painter, bounds, Colours::secondaryInk.color());
        },
        card);
    canvas->setFixedSize(28, 28);
    canvas->move(4, 4);
    canvas->setObjectName("canvas");
    QObject::connect(canvas, &QAbstractButton::clicked, canvas, [tap] { tap("canvas"); });

    for (QWidget* widget : std::initializer_list<QWidget*>{tool, iconButton("icon", IconDrawing::sidebarRight(), false),
                                                           pair, pill, card})
        layout->addWidget(widget, 0, Qt::AlignCenter);
    column->adjustSize();
    return column;
}

// A top-level window of 320 × 480 holding `content`, never seen: transparent and far off every screen.
std::unique_ptr<QWidget> hiddenWindow(QWidget* content) {
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowOpacity(0);
    window->setGeometry(-30000, -30000, 320, 480);
    // Placed by hand: a layout would give the window the content's size limits.
    content->setParent(window.get());
    content->adjustSize();
    content->move((320 - content->width()) / 2, (480 - content->height()) / 2);
    return window;
}

// Hosts the sample in its window, lets it lay out and records what its surfaces paint.
// What the design layer's surfaces paint while `widget` is drawn at scale 2.
SurfaceRecord recordPainting(QWidget& widget) {
    QImage picture(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    SurfaceRecord record;
    SurfaceRecord::Scope scope(record);
    widget.render(&picture);
    return record;
}

GlassScan scanSample(QWidget* sample) {
    auto window = hiddenWindow(sample);
    window->show();
    sleepFor(300);
    const SurfaceRecord record = recordPainting(*window);
    window->close();
    return {int(record.backdrops.size()), record.inked, record.plain};
}

// Whether anything is drawn outside an 80 × 36 frame: drawn at scale 2 with 12 points round it, any
// pixel of the outer band 23 pixels wide that is not clear. None when the picture cannot be made.
std::optional<bool> castsShadow(const std::function<void(QPainter&, const QRectF&)>& paint) {
    constexpr int scale = 2;
    QImage picture((80 + 24) * scale, (36 + 24) * scale, QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull()) return std::nullopt;
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        if (!painter.isActive()) return std::nullopt;
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, QRectF(12, 12, 80, 36));
    }
    const int w = picture.width();
    const int h = picture.height();
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (!(x < 23 || y < 23 || x >= w - 23 || y >= h - 23)) continue;
            if (row[4 * x + 3] != 0) return true;
        }
    }
    return false;
}

// The card of a menu level of no entries, 216 × 80, shown in a window: whether its glass blurs the
// window under it across the whole card, cut to the card's corners.
bool menuCardBlurs() {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setWindowOpacity(0);
    window.setGeometry(-30000, -30000, 400, 300);
    window.show();
    auto level = std::make_shared<MenuLevel>(std::vector<MenuEntry>{}, 0, nullptr, 216, 300);
    level->cardFrame = QRectF(window.mapToGlobal(QPoint(80, 60)), QSizeF(216, 80));
    level->setShown(true, MenuLevel::glide, 0);
    auto* panel = new MenuPanel(level, &window);
    panel->place();
    sleepFor(300);
    const SurfaceRecord record = recordPainting(*panel);
    const DesignSystem::GlassBackdrop backdrop = panel->backdrop();
    panel->orderOut();
    delete panel;
    window.close();
    if (record.backdrops.size() != 1) return false;
    const SurfaceRecord::Backdrop& blur = record.backdrops.front();
    return blur.sampled && blur.size == QSizeF(216, 80) && blur.cornerRadius == 16 && backdrop.source == &window &&
           backdrop.rectInSource == QRectF(80, 60, 216, 80);
}

// The click sweep: each button clicked once at its centre, in the order of the names; how often each
// one's action ran, with 0 for a button that was laid out but never ran.
std::map<std::string, int> clickEachRaisedButton() {
    auto taps = std::make_shared<std::map<std::string, int>>();
    QWidget* row = raisedButtonRow([taps](const std::string& name) { ++(*taps)[name]; });
    auto window = hiddenWindow(row);
    window->show();
    sleepFor(500);
    std::map<std::string, QRect> frames; // in the window, by name (so in the order of the names)
    for (const char* name : {"tool", "icon", "ask", "panel", "pill", "canvas"})
        if (auto* button = row->findChild<QWidget*>(name))
            frames[name] = QRect(button->mapTo(window.get(), QPoint(0, 0)), button->size());
    for (const auto& [name, frame] : frames) {
        EventSynth::click(window.get(), frame.center());
        sleepFor(150);
    }
    window->close();
    std::map<std::string, int> result = *taps;
    for (const auto& [name, frame] : frames) result.emplace(name, 0);
    return result;
}

} // namespace

void glass() {
    const auto textSample = [](const TextStyle& style, const QString& text, double padding,
                               std::function<void(QPainter&, const QRectF&)> surface) {
        return new PaintedSample(paddedText(style, text, padding),
                                 [&style, text, padding, surface](QPainter& painter, const QRectF& bounds, QWidget&) {
                                     surface(painter, bounds);
                                     drawText(painter, style, bounds, text, padding);
                                 });
    };

    // 1. The library pill: the library glyph and "Library" on the raised face, edged, at rest.
    const QString libraryWords = QStringLiteral("Library");
    const TextStyle& body = TextStyle::body;
    auto* pill = new PaintedSample(
        QSize(int(std::ceil(8 + 16 + 4 + body.width(libraryWords) + 8)), int(std::ceil(8 + body.lineHeight + 8))),
        [&body, libraryWords](QPainter& painter, const QRectF& bounds, QWidget&) {
            DesignSystem::raisedFace(painter, bounds, InsettableShape::capsule(), true, RaisedState::rest);
            Icon{IconDrawing::navLibrary(), 16, true}.paint(painter, QRectF(8, bounds.center().y() - 8, 16, 16),
                                                            Colours::secondaryInk.color());
            body.draw(painter, QRectF(28, 8, bounds.width() - 36, body.lineHeight), libraryWords,
                      Colours::gray12.color());
        });
    // 2. A solid card (a dialog).
    auto* solid = textSample(body, QStringLiteral("Rename"), 8, [](QPainter& painter, const QRectF& bounds) {
        DesignSystem::surface(painter, bounds, Colours::popover, &ShadowStyle::modal(), 16);
    });
    // 3. The zoom bar.
    auto* zoom = textSample(body, QStringLiteral("100%"), 4, [](QPainter& painter, const QRectF& bounds) {
        DesignSystem::cardSurface(painter, bounds, 999);
    });
    // 4. The toolbar's real buttons.
    QWidget* buttons = raisedButtonRow([](const std::string&) {});
    // 5. A glass card, blurring the window it lies in.
    PaintedSample* glassCard = nullptr;
    glassCard = textSample(body, QStringLiteral("Rename"), 8, [&glassCard](QPainter& painter, const QRectF& bounds) {
        QWidget* under = glassCard ? glassCard->window() : nullptr;
        const QRectF place = under ? QRectF(glassCard->mapTo(under, QPoint(0, 0)), bounds.size()) : QRectF();
        DesignSystem::glassSurface(painter, bounds, ShadowStyle::menu(), false, Colours::menuCard, 16,
                                   {under, place, {}});
    });

    const std::vector<std::pair<const char*, QWidget*>> noGlassSamples{{"the library pill", pill},
                                                                       {"a solid card (a dialog)", solid},
                                                                       {"the zoom bar", zoom},
                                                                       {"the toolbar's real buttons", buttons}};
    for (const auto& [name, sample] : noGlassSamples)
        check(std::string("glass: ") + name + ": no glass or blur behind, no glass ink (D191)",
              scanSample(sample).noGlass());
    const GlassScan glassScan = scanSample(glassCard);
    check("glass: a glass card has the Mac's blur behind it and no glass ink",
          glassScan.backdrops >= 1 && glassScan.inked == 0 && glassScan.plain > 0);

    check("glass: a menu window blurs what lies under it, across the whole card, cut to its corners", menuCardBlurs());

    const std::vector<std::pair<const char*, const ColourToken*>> opaque{{"popover", &Colours::popover},
                                                                         {"raised-hover", &Colours::raisedHover},
                                                                         {"fill-selected", &Colours::fillSelected},
                                                                         {"hud-solid", &Colours::frostInk},
                                                                         {"v2-border-subtle", &Colours::glassEdge},
                                                                         {"v2-border-strong", &Colours::glassStroke}};
    for (const auto& [name, token] : opaque)
        check(std::string("glass: --") + name + " is opaque in light and dark",
              colourIn(*token, Appearance::light)[kAlpha] == 1 && colourIn(*token, Appearance::dark)[kAlpha] == 1);
    check("glass: the tint on toasts, tooltips, the zoom bar and the selection bar is see-through in light and dark "
          "(owner, 2026-11-04)",
          colourIn(Colours::darkFrostTint, Appearance::light)[kAlpha] < 0.5 &&
              colourIn(Colours::darkFrostTint, Appearance::dark)[kAlpha] < 0.5);

    // A toast's frost keeps its corner at every height a card has; a backdrop asked for no corner
    // rounds to a capsule.
    {
        const FrostBackdrop toast = DarkFrost::backdrop(ToastCardLayout::frostCorner, false);
        const FrostBackdrop none;
        const double h = ToastCardLayout::minHeight;
        check("glass: the frost keeps its corner on a toast, a capsule only when none is asked",
              ToastCardLayout::frostCorner == 16 && toast.maskRadius(h) == 16 && toast.maskRadius(2 * h) == 16 &&
                  none.maskRadius(h) == h / 2 && none.maskRadius(2 * h) == h);
    }
    // The raised face by state, from the design layer's table.
    {
        using DesignSystem::raisedFaceColours;
        const auto rest = raisedFaceColours(true, RaisedState::rest);
        const auto hover = raisedFaceColours(true, RaisedState::hover);
        const auto held = raisedFaceColours(true, RaisedState::pressed);
        const auto typing = raisedFaceColours(true, RaisedState::typing);
        const SRGB& edge = typing.first->light();
        check("glass: a raised control rests on the popover card, a step deeper under the pointer and held, white "
              "inside a blue edge while typing",
              rest.second == &Colours::popover && hover.second == &Colours::raisedHover &&
                  held.second == &Colours::raisedHover && Colours::raisedHover.light() != Colours::popover.light() &&
                  typing.second == &Colours::popover && edge.blue > edge.red && edge.blue > edge.green);
    }

    const std::vector<std::pair<const char*, std::function<void(QPainter&, const QRectF&)>>> shadowless{
        {"a raised control",
         [](QPainter& painter, const QRectF& rect) {
             DesignSystem::raisedFace(painter, rect, InsettableShape::capsule(), true, RaisedState::hover);
         }},
        {"a floating bar",
         [](QPainter& painter, const QRectF& rect) { DesignSystem::cardSurface(painter, rect, 999); }},
        {"a toast, tooltip or zoom bar",
         [](QPainter& painter, const QRectF& rect) { DarkFrost::paint(painter, rect, 16, false, true); }},
    };
    for (const auto& [name, paint] : shadowless) {
        const std::optional<bool> shadow = castsShadow(paint);
        check(std::string("glass: ") + name + " casts no shadow", shadow.has_value() && !*shadow);
    }
    {
        const std::optional<bool> shadow = castsShadow([](QPainter& painter, const QRectF& rect) {
            DesignSystem::glassSurfaceForPill(painter, rect, Colours::popover, &ShadowStyle::menu(), 16);
        });
        check("glass: the shadow check sees a shadow when there is one (the menu card's)", shadow.value_or(false));
    }

    // The applied Filter button from the toolbar's layout: 8 points from its words to the 12-point
    // cross, and 12 points after it.
    {
        const double words = 30;
        const double trailing = ToolbarLayout::filterTrailing(true);
        const auto insets = ToolbarLayout::toolButtonInsets(false, trailing);
        ToolbarLayout::Input in;
        in.width = 1000;
        in.height = 52;
        in.filterWidth = insets.leading + ToolbarLayout::toolLabelWidth(false, words) + insets.trailing;
        in.filterApplied = true;
        const ToolbarLayout::Frames frames = ToolbarLayout::compute(in);
        const double wordsEnd = frames.filter.minX() + insets.leading + ToolbarLayout::toolLabelWidth(false, words);
        check("glass: Filter while a filter is on is fill-selected and hugs its cross: 8, the 12 cross, 12 (owner, "
              "2026-10-19)",
              frames.filterClear.minX() - wordsEnd == 8 && frames.filterClear.width == 12 &&
                  frames.filter.maxX() - frames.filterClear.maxX() == 12);
    }

    check("glass: the HUD stays dark in both themes, black in dark so it stands off the card",
          colourIn(Colours::frostInk, Appearance::light)[kRed] < 0.2 &&
              colourIn(Colours::frostInk, Appearance::dark)[kRed] == 0);

    const std::map<std::string, int> taps = clickEachRaisedButton();
    bool once = taps.size() == 6;
    for (const auto& [name, count] : taps) once = once && count == 1;
    check("glass: a click reaches every toolbar-style button (tool, icon, Ask AI lit, panel, library pill, canvas "
          "tool)",
          once);
}

} // namespace roza::SelfTest
