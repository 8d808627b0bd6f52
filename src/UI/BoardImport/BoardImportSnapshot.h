#pragma once

// The snapshot runs of the board import dialogs ("boardimport-url", "-url-filled", "-url-error",
// "-name-checking", "-name", "-name-error", "-addlink", "-addlink-board", "-addlink-error"), the job
// cards ("-progress") and the done dialog ("-complete", "-complete-clean"), filled with fixed samples:
// 1.5 s after the start the state opens over the main window, which is drawn 0.8 s later (the cards
// 0.6 s later), timed on the kit's clock. Any other "boardimport-" name opens nothing and draws the
// bare window.

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace roza::BoardImportSnapshot {

// Whether this build draws the named run.
bool draws(const std::string& name);

// Shows the dialog of `name` over `window` and calls `draw` with the window once it stands.
void start(QWidget* window, const std::string& name, const QString& path,
           std::function<void(QWidget* window, const QString& path)> draw);

} // namespace roza::BoardImportSnapshot
