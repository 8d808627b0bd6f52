#pragma once

// Making a view a keyboard focus stop: an invisible anchor behind the view keeps the stop's record
// in KeyFocus (its frame is what the Tab order is built from), and a ring drawn just outside the
// view shows while the stop has the keyboard.

#include "kit/design/DesignSystem.h"
#include "kit/KeyFocus.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <string>

namespace roza {

// The outline of a focus ring: a rounded rectangle following the host's corner radius, a capsule,
// or a circle.
struct FocusRingShape {
    enum class Kind { rounded, capsule, circle };
    Kind kind = Kind::rounded;
    double radius = 0;
    static FocusRingShape rounded(double radius) { return {Kind::rounded, radius}; }
    static FocusRingShape capsule() { return {Kind::capsule, 0}; }
    static FocusRingShape circle() { return {Kind::circle, 0}; }
};

// The ring: a 2-point stroke in the focus colour lying between `gap` and `gap` + 2 points outside
// the host. It takes no clicks.
class FocusRing : public QWidget {
public:
    FocusRing(FocusRingShape shape, double gap, QWidget* parent = nullptr);
    // The outline the stroke is laid inside of, for a host filling `host`.
    static QPainterPath outline(const QRectF& host, FocusRingShape shape, double gap);
    // How far the ring reaches outside its host.
    double reach() const { return gap_ + 2; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    FocusRingShape shape_;
    double gap_;
};

// The anchor behind a stop's view. It registers the stop under its token on every update and takes
// it out when it goes.
class StopAnchor : public QWidget {
public:
    StopAnchor(std::string id, KeyFocus::Area area, KeyFocus::Kind kind, bool enabled, QWidget* parent);
    ~StopAnchor() override;
    const QUuid& token() const { return token_; }
    void update(std::string id, KeyFocus::Area area, KeyFocus::Kind kind, bool enabled);

private:
    void store();
    QUuid token_;
    std::string id_;
    KeyFocus::Area area_;
    KeyFocus::Kind kind_;
    bool enabled_;
};

// The stop on a view, owned by the view.
class FocusStop : public QObject {
public:
    struct Settings {
        std::string id;
        KeyFocus::Area area = KeyFocus::Area::toolbar;
        KeyFocus::Kind kind;
        std::optional<FocusRingShape> shape; // none: never a ring (the usual choice for take stops)
        bool enabled = true;
        bool hidden = false; // hides the ring only
    };

    // Makes `host` a stop. While views draw still frames nothing registers.
    static FocusStop* attach(QWidget* host, Settings settings);
    ~FocusStop() override;

    void setEnabled(bool enabled);
    void setHidden(bool hidden);
    // The item panel's flag: a stop of a hidden panel cannot be reached.
    void setPanelShown(bool shown);
    StopAnchor* anchor() const { return anchor_; }
    FocusRing* ring() const { return ring_.data(); }
    bool ringShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusStop(QWidget* host, Settings settings);
    void refresh();
    void placeRing();

    QWidget* host_;
    Settings settings_;
    bool panelShown_ = true;
    StopAnchor* anchor_ = nullptr;
    QPointer<FocusRing> ring_;
};

} // namespace roza
