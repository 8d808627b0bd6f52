// The live icons group: every glyph of the role table carries its role, and a duotone glyph draws its
// tones at the opacities the design gives them.

#include "kit/design/IconDrawing.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <vector>

namespace roza::SelfTest {

namespace {

// A closed rectangle as glyph path data.
std::vector<double> box(double x0, double y0, double x1, double y1) {
    return {0, x0, y0, 1, x1, y0, 1, x1, y1, 1, x0, y1, 3};
}

// A glyph of three bands side by side: the light part and the third tone at the opacities the glyph
// art stores for them, and a solid band.
IconDrawing duotoneSample() {
    using Paint = IconLayer::Paint;
    using Ink = IconLayer::Ink;
    auto layers = std::make_shared<std::vector<IconLayer>>();
    layers->emplace_back(Paint::fill(false), Ink::current(), 0.4, box(0, 0, 6, 18));
    layers->emplace_back(Paint::fill(false), Ink::current(), 0.2, box(6, 0, 12, 18));
    layers->emplace_back(Paint::fill(false), Ink::current(), 1, box(12, 0, 18, 18));
    return IconDrawing{"duotone-sample", false, std::nullopt, std::move(layers)};
}

// The alpha drawn at the middle of each band, the glyph drawn at 18 points and 8 pixels a point.
std::vector<double> duotoneAlphas() {
    constexpr int scale = 8;
    QImage picture(18 * scale, 18 * scale, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        duotoneSample().draw(painter, QRectF(0, 0, 18, 18), Qt::black);
    }
    std::vector<double> alphas;
    for (double x : {3.0, 9.0, 15.0}) alphas.push_back(picture.pixelColor(int(x * scale), 9 * scale).alphaF());
    return alphas;
}

} // namespace

void liveIcons() {
    const auto& roles = IconDrawing::roleSet();
    bool everyRole = !roles.empty();
    for (const IconDrawing& glyph : roles) everyRole = everyRole && glyph.role.has_value();
    check("roles: every element drawn through a role plays it", everyRole);

    const std::vector<double> alphas = duotoneAlphas();
    const std::vector<double> wanted{0.44, 0.25, 1.0};
    bool tones = alphas.size() == wanted.size();
    for (std::size_t i = 0; tones && i < wanted.size(); ++i) tones = std::abs(alphas[i] - wanted[i]) <= 0.02;
    check("duotone: the light part draws at 44%, the third tone at 25%, solid stays solid", tones);
}

} // namespace roza::SelfTest
