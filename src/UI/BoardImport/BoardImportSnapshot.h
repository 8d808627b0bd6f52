#pragma once

// The snapshot runs of the board import dialogs ("boardimport-url", "-url-filled", "-url-error",
// "-name-checking", "-name", "-name-error"): the dialog in that state over the main window, drawn
// once its sheet has come in (timed on the kit's clock).

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace roza::BoardImportSnapshot {

// Whether this build draws the named run.
bool draws(const std::string& name);

// Shows the dialog of `name` over `window` and calls `draw` with the window once it stands; a name
// it does not draw prints its refusal and quits.
void start(QWidget* window, const std::string& name, const QString& path,
           std::function<void(QWidget* window, const QString& path)> draw);

} // namespace roza::BoardImportSnapshot
