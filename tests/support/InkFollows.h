#pragma once

// Whether a field's ink follows the program's look: its colour of one palette role is the token's in
// the light look, then in the dark one after the program turns dark while it lives, then in the
// light one again, each at its next paint (as a switch of light and dark repaints every window).
// Header only, for the window side's tests.

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"

#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace roza::test {

inline ::testing::AssertionResult inkFollowsTheLook(QWidget& field, QPalette::ColorRole role,
                                                    const ColourToken& token) {
    const std::optional<Appearance> own = Appearances::applicationOwn();
    std::string wrong;
    for (Appearance look : {Appearance::light, Appearance::dark, Appearance::light}) {
        Appearances::setApplicationOwn(look);
        field.grab();
        const QColor seen = field.palette().color(role);
        if (seen != token.color(look))
            wrong += std::string(look == Appearance::dark ? " dark" : " light") + ": " +
                     seen.name(QColor::HexArgb).toStdString() + " for " +
                     token.color(look).name(QColor::HexArgb).toStdString() + ";";
    }
    Appearances::setApplicationOwn(own);
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the ink in the" << wrong;
}

} // namespace roza::test
