#pragma once

// The note the grid area shows while a library's list is slow to arrive: a spinner over "Opening
// <name>…" and a line saying where the list comes from; once the wait has run long, an illustration
// over "<name> hasn't arrived" with "Try again". It always offers a way out ("Cancel" back to the
// library the window came from, else "Open another library"). It keeps no state of its own beyond
// the record it shows. Main thread only.

#include "model/AppModel.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace roza {

class FillButton;
class IllustrationView;
class OpeningSpinner;
class OpeningText;

class OpeningNote : public QWidget {
    Q_OBJECT
public:
    explicit OpeningNote(QWidget* parent = nullptr);
    ~OpeningNote() override;

    void setOpening(const LibraryOpening& opening);
    const std::optional<LibraryOpening>& opening() const { return opening_; }

    // Run by the first button and by "Try again".
    std::function<void()> cancel;
    std::function<void()> tryAgain;

    // What the note shows now (for the window's checks).
    QString titleText() const;
    QString lineText() const;
    FillButton* cancelButton() const;
    FillButton* tryAgainButton() const; // hidden unless the note has stalled
    bool showsSpinner() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutNote();

    std::optional<LibraryOpening> opening_;
    OpeningSpinner* spinner_;
    IllustrationView* illustration_;
    OpeningText* title_;
    OpeningText* line_;
    FillButton* cancel_;
    FillButton* tryAgain_;
};

} // namespace roza
