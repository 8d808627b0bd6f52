#include "UI/Tags/TagPicker.h"

#include "UI/Model/AppModel.h"

namespace roza {

TagPicker& TagPicker::shared() {
    static TagPicker* picker = new TagPicker;
    return *picker;
}

void TagPicker::ask(const std::vector<std::string>& ids, AppModel* model) {
    if (model && !model->inspectorOpen()) model->setInspectorOpen(true);
    setRequest(ids);
}

void TagPicker::setRequest(std::optional<std::vector<std::string>> request) {
    if (request_ == request) return;
    request_ = std::move(request);
    emit requestChanged();
}

} // namespace roza
