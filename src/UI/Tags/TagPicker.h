#pragma once

// The tag picker: how the user adds a tag to items picked in the grid. The grid's card menu and the
// selection bar do not open it themselves: they ask for it, which opens the inspector and leaves a
// request there for the inspector's tags section to take up. One picker serves the main window.
// Main thread only.

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;

class TagPicker : public QObject {
    Q_OBJECT
public:
    TagPicker() = default;

    // The one picker, made on first use and never released.
    static TagPicker& shared();

    // Opens the window's inspector and leaves the items as the pending request.
    void ask(const std::vector<std::string>& ids, AppModel* model);

    // A pending wish to open the picker for these items; the inspector clears it when it opens it.
    const std::optional<std::vector<std::string>>& request() const { return request_; }
    void setRequest(std::optional<std::vector<std::string>> request);

signals:
    void requestChanged();

private:
    std::optional<std::vector<std::string>> request_;
};

} // namespace roza
