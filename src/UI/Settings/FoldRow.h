#pragma once

// A full-width row that opens and closes a fold of rows: its title, a short detail in grey, and the
// chevron that says which way it goes. It flashes the hover fill while the settings search reveals
// its anchor, and the settings window scrolls to it by that anchor.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace roza {

class AddLibraryRowStyle;
class SettingsModel;

class FoldRow : public QWidget {
public:
    FoldRow(SettingsModel* settings, QString title, QString detail, bool open, std::function<void(bool)> toggled,
            std::optional<std::string> anchor, QWidget* parent = nullptr);

    bool isOpen() const { return open_; }
    void setOpen(bool open);
    bool highlighted() const;
    AddLibraryRowStyle* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // "Open" or "Closed", as a screen reader says it.
    QString openWord() const;

    QPointer<SettingsModel> settings_;
    std::optional<std::string> anchor_;
    std::function<void(bool)> setOpen_;
    AddLibraryRowStyle* button_;
    QWidget* chevron_;
    bool open_;
};

} // namespace roza
