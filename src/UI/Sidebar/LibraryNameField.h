#pragma once

// The rename dialog of a library: "Rename library" over the main window with one name field. `NameBox`
// is the text behind the field, shared with whoever asks (the library settings' rename too);
// `LibraryNameField` is the field, which keeps a long name to its first 40 characters while it is
// typed. The dialog only collects the text: the caller decides what it means.

#include <QLineEdit>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace roza {

class NameBox : public QObject {
    Q_OBJECT
public:
    explicit NameBox(std::string text = {}) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }
    void setText(std::string text);

signals:
    void changed();

private:
    std::string text_;
};

class LibraryNameField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    LibraryNameField(std::shared_ptr<NameBox> box, QWidget* parent = nullptr);
    QLineEdit* line() const { return line_; }
    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The field takes the keyboard as the dialog comes up, so a new name can be typed at once.
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<NameBox> box_;
    QLineEdit* line_ = nullptr;
};

// Shows the dialog and answers exactly once: the box's text as typed for "Rename", nothing for
// "Cancel", Escape or no window to show it in (then at once). It goes over `host` when one is given,
// else over the main window.
void presentRenameDialog(std::shared_ptr<NameBox> box, std::function<void(std::optional<std::string>)> answer,
                         QWidget* host = nullptr);

} // namespace roza
