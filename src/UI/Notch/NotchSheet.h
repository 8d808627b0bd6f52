#pragma once

// The snapshot render "notch-sheet": every kind of notch notice in both shapes, with the measured
// content and pill widths, and the tab's bloom at four stages, in one picture 1236 points wide.

#include "UI/Notch/plain/NotchRules.h"

#include <QRectF>
#include <QString>

#include <string>
#include <vector>

class QColor;
class QPainter;

namespace roza::NotchSheet {

// The nine labelled sample notices, in the sheet's order.
struct Sample {
    std::string label;
    NotchMessage message;
};
std::vector<Sample> samples();

// The measurement line of one sample: "[snapshot] notch <label>: content <w> → glass <g>, notch <n>".
std::string measurementLine(const std::string& label, double contentWidth);

// Prints a measurement line per sample, renders the sheet to `path` and ends the application.
void render(const QString& path);

// What the snapshot sheets of the notch share: a sample notice (a save gets the item id "x"; with
// `picture` it shows the drawn sample picture), the thickness of the desktop's top bar (24 when it
// reports none), and the pretend top-bar strip with the program's tray picture in the middle.
NotchMessage sampleMessage(NotchMessage::Kind kind, std::string title, std::string subtitle, bool picture,
                           bool undone = false);
double menuBarThickness();
void paintMenuBarStrip(QPainter& painter, const QRectF& strip);
// The tray picture ("tray-template.png" of the resources) as a template, 18 x 18 points around
// `centre`, in `tint`; nothing when the resources have none.
void paintTrayPicture(QPainter& painter, const QPointF& centre, const QColor& tint);

} // namespace roza::NotchSheet
