/*
 * Keeps a few SVG drawings in the source and paints them by name as one-colour silhouettes. A call
 * to paint asks logoImage for a renderer, which takes the text from svg on first use, parses it
 * and keeps the result in a cache for later calls. An unknown name passes down the chain as an
 * empty text, a null renderer and finally false. The cache is a plain map without a lock, so calls
 * have to stay on one thread.
 */
#include "UI/Settings/Logos.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <memory>

namespace roza::Logos {

namespace {

// A name and its SVG text, both string literals that live as long as the program. The raw string
// pieces of a drawing are joined into one text by the compiler, so a break may fall in the middle
// of a number. Paths drawn on 24 units are scaled up to their viewBox: 24 times 13.3333 gives 320,
// 24 times 4.16667 gives 100. The colour in the text does not matter, since paint uses the
// coverage alone.
struct Mark {
    const char* name;
    const char* svg;
};

// The four services' published marks (the CC0 Simple Icons paths, scaled from their 24-unit box)
// and two outline drawings of our own.
const Mark kMarks[] = {
    {"cursor",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path fill="none" stroke="currentColor" )svg"
     R"svg(stroke-width="1.4" stroke-linejoin="round" d="M8 1.5 13.6 4.75v6.5L8 14.5l-5.6-3.25v-6.5ZM8 8l5.6-3.25)svg"
     R"svg(M8 8v6.5M8 8 2.4 4.75"/></svg>)svg"},
    {"terminal",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path fill="none" stroke="currentColor" )svg"
     R"svg(stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" d="m3 4.5 3.5 3.5L3 11.5M8.5 12h4.5"/>)svg"
     R"svg(</svg>)svg"},
    {"chatgpt",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 320"><path transform="scale(13.3333)" fill=)svg"
     R"svg("currentColor" d="M22.2819 9.8211a5.9847 5.9847 0 0 0-.5157-4.9108 6.0462 6.0462 0 0 0-6.5098-2.9A6.)svg"
     R"svg(0651 6.0651 0 0 0 4.9807 4.1818a5.9847 5.9847 0 0 0-3.9977 2.9 6.0462 6.0462 0 0 0 .7427 7.0966 5.98)svg"
     R"svg( 5.98 0 0 0 .511 4.9107 6.051 6.051 0 0 0 6.5146 2.9001A5.9847 5.9847 0 0 0 13.2599 24a6.0557 6.0557)svg"
     R"svg( 0 0 0 5.7718-4.2058 5.9894 5.9894 0 0 0 3.9977-2.9001 6.0557 6.0557 0 0 0-.7475-7.0729zm-9.022 12.6)svg"
     R"svg(081a4.4755 4.4755 0 0 1-2.8764-1.0408l.1419-.0804 4.7783-2.7582a.7948.7948 0 0 0 .3927-.6813v-6.7369)svg"
     R"svg(l2.02 1.1686a.071.071 0 0 1 .038.052v5.5826a4.504 4.504 0 0 1-4.4945 4.4944zm-9.6607-4.1254a4.4708 4)svg"
     R"svg(.4708 0 0 1-.5346-3.0137l.142.0852 4.783 2.7582a.7712.7712 0 0 0 .7806 0l5.8428-3.3685v2.3324a.0804.)svg"
     R"svg(0804 0 0 1-.0332.0615L9.74 19.9502a4.4992 4.4992 0 0 1-6.1408-1.6464zM2.3408 7.8956a4.485 4.485 0 0 )svg"
     R"svg(1 2.3655-1.9728V11.6a.7664.7664 0 0 0 .3879.6765l5.8144 3.3543-2.0201 1.1685a.0757.0757 0 0 1-.071 0)svg"
     R"svg(l-4.8303-2.7865A4.504 4.504 0 0 1 2.3408 7.872zm16.5963 3.8558L13.1038 8.364 15.1192 7.2a.0757.0757 )svg"
     R"svg(0 0 1 .071 0l4.8303 2.7913a4.4944 4.4944 0 0 1-.6765 8.1042v-5.6772a.79.79 0 0 0-.407-.667zm2.0107-3)svg"
     R"svg(.0231l-.142-.0852-4.7735-2.7818a.7759.7759 0 0 0-.7854 0L9.409 9.2297V6.8974a.0662.0662 0 0 1 .0284-)svg"
     R"svg(.0615l4.8303-2.7866a4.4992 4.4992 0 0 1 6.6802 4.66zM8.3065 12.863l-2.02-1.1638a.0804.0804 0 0 1-.03)svg"
     R"svg(8-.0567V6.0742a4.4992 4.4992 0 0 1 7.3757-3.4537l-.142.0805L8.704 5.459a.7948.7948 0 0 0-.3927.6813z)svg"
     R"svg(m1.0976-2.3654l2.602-1.4998 2.6069 1.4998v2.9994l-2.5974 1.4997-2.6067-1.4997Z"/></svg>)svg"},
    {"claude",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><path transform="scale(4.16667)" fill=)svg"
     R"svg("currentColor" d="m4.7144 15.9555 4.7174-2.6471.079-.2307-.079-.1275h-.2307l-.7893-.0486-2.6956-.072)svg"
     R"svg(9-2.3375-.0971-2.2646-.1214-.5707-.1215-.5343-.7042.0546-.3522.4797-.3218.686.0608 1.5179.1032 2.276)svg"
     R"svg(7.1578 1.6514.0972 2.4468.255h.3886l.0546-.1579-.1336-.0971-.1032-.0972L6.973 9.8356l-2.55-1.6879-1.)svg"
     R"svg(3356-.9714-.7225-.4918-.3643-.4614-.1578-1.0078.6557-.7225.8803.0607.2246.0607.8925.686 1.9064 1.475)svg"
     R"svg(4 2.4893 1.8336.3643.3035.1457-.1032.0182-.0728-.164-.2733-1.3539-2.4467-1.445-2.4893-.6435-1.032-.1)svg"
     R"svg(7-.6194c-.0607-.255-.1032-.4674-.1032-.7285L6.287.1335 6.6997 0l.9957.1336.419.3642.6192 1.4147 1.00)svg"
     R"svg(18 2.2282 1.5543 3.0296.4553.8985.2429.8318.091.255h.1579v-.1457l.1275-1.706.2368-2.0947.2307-2.6957)svg"
     R"svg(.0789-.7589.3764-.9107.7468-.4918.5828.2793.4797.686-.0668.4433-.2853 1.8517-.5586 2.9021-.3643 1.94)svg"
     R"svg(29h.2125l.2429-.2429.9835-1.3053 1.6514-2.0643.7286-.8196.85-.9046.5464-.4311h1.0321l.759 1.1293-.34)svg"
     R"svg( 1.1657-1.0625 1.3478-.8804 1.1414-1.2628 1.7-.7893 1.36.0729.1093.1882-.0183 2.8535-.607 1.5421-.27)svg"
     R"svg(94 1.8396-.3157.8318.3886.091.3946-.3278.8075-1.967.4857-2.3072.4614-3.4364.8136-.0425.0304.0486.060)svg"
     R"svg(7 1.5482.1457.6618.0364h1.621l3.0175.2247.7892.522.4736.6376-.079.4857-1.2142.6193-1.6393-.3886-3.82)svg"
     R"svg(5-.9107-1.3113-.3279h-.1822v.1093l1.0929 1.0686 2.0035 1.8092 2.5075 2.3314.1275.5768-.3218.4554-.34)svg"
     R"svg(-.0486-2.2039-1.6575-.85-.7468-1.9246-1.621h-.1275v.17l.4432.6496 2.3436 3.5214.1214 1.0807-.17.3521)svg"
     R"svg(-.6071.2125-.6679-.1214-1.3721-1.9246L14.38 17.959l-1.1414-1.9428-.1397.079-.674 7.2552-.3156.3703-.)svg"
     R"svg(7286.2793-.6071-.4614-.3218-.7468.3218-1.4753.3886-1.9246.3157-1.53.2853-1.9004.17-.6314-.0121-.0425)svg"
     R"svg(-.1397.0182-1.4328 1.9672-2.1796 2.9446-1.7243 1.8456-.4128.164-.7164-.3704.0667-.6618.4008-.5889 2.)svg"
     R"svg(386-3.0357 1.4389-1.882.929-1.0868-.0062-.1579h-.0546l-6.3385 4.1164-1.1293.1457-.4857-.4554.0608-.7)svg"
     R"svg(467.2307-.2429 1.9064-1.3114Z"/></svg>)svg"},
    {"gemini",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 65 65"><path transform="scale(2.70833)" fill="c)svg"
     R"svg(urrentColor" d="M11.04 19.32Q12 21.51 12 24q0-2.49.93-4.68.96-2.19 2.58-3.81t3.81-2.55Q21.51 12 24 1)svg"
     R"svg(2q-2.49 0-4.68-.93a12.3 12.3 0 0 1-3.81-2.58 12.3 12.3 0 0 1-2.58-3.81Q12 2.49 12 0q0 2.49-.96 4.68-)svg"
     R"svg(.93 2.19-2.55 3.81a12.3 12.3 0 0 1-3.81 2.58Q2.49 12 0 12q2.49 0 4.68.96 2.19.93 3.81 2.55t2.55 3.81)svg"
     R"svg("/></svg>)svg"},
    {"openrouter",
     R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512"><path transform="scale(21.3333)" fill=)svg"
     R"svg("currentColor" d="M16.778 1.844v1.919q-.569-.026-1.138-.032-.708-.008-1.415.037c-1.93.126-4.023.728-)svg"
     R"svg(6.149 2.237-2.911 2.066-2.731 1.95-4.14 2.75-.396.223-1.342.574-2.185.798-.841.225-1.753.333-1.751.3)svg"
     R"svg(33v4.229s.768.108 1.61.333c.842.224 1.789.575 2.185.799 1.41.798 1.228.683 4.14 2.75 2.126 1.509 4.2)svg"
     R"svg(2 2.11 6.148 2.236.88.058 1.716.041 2.555.005v1.918l7.222-4.168-7.222-4.17v2.176c-.86.038-1.611.065-)svg"
     R"svg(2.278.021-1.364-.09-2.417-.357-3.979-1.465-2.244-1.593-2.866-2.027-3.68-2.508.889-.518 1.449-.906 3.)svg"
     R"svg(822-2.59 1.56-1.109 2.614-1.377 3.978-1.466.667-.044 1.418-.017 2.278.02v2.176L24 6.014Z"/></svg>)svg"},
};

// Made on first use and never freed, so no renderer is destroyed during static teardown, after the
// Qt application may be gone. The transparent std::less<> lets find take a string_view without
// building a std::string.
std::map<std::string, std::unique_ptr<QSvgRenderer>, std::less<>>& cache() {
    static auto* made = new std::map<std::string, std::unique_ptr<QSvgRenderer>, std::less<>>;
    return *made;
}

} // namespace

// An exact, case-sensitive match: "claude" is found, "Claude" is not. The view points into a
// literal, so it stays valid after the call.
std::string_view svg(std::string_view name) {
    for (const Mark& mark : kMarks)
        if (name == mark.name) return mark.svg;
    // An empty view means the name is not known; logoImage tests for this.
    return {};
}

// The cache owns the renderer: callers must not delete it, and may keep the pointer, because
// entries are never erased or replaced. Null means an unknown name or a text that does not parse.
QSvgRenderer* logoImage(std::string_view name) {
    if (const auto found = cache().find(name); found != cache().end()) return found->second.get();
    const std::string_view text = svg(name);
    // Failures are not stored, so an unknown name is searched for again at each call.
    if (text.empty()) return nullptr;
    // The QByteArray constructor reads the bytes as SVG content, whereas the QString one would
    // take them for a file name.
    auto renderer = std::make_unique<QSvgRenderer>(QByteArray(text.data(), qsizetype(text.size())));
    if (!renderer->isValid()) return nullptr;
    // The key is copied into a std::string, as the caller's view may not outlive this call.
    return cache().emplace(std::string(name), std::move(renderer)).first->second.get();
}

// Returns false before touching the painter when there is no drawing, so the caller can show
// something else. The drawing is stretched to fill the rect; the viewBoxes are square, so a square
// rect keeps the proportions.
bool paint(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& ink) {
    QSvgRenderer* renderer = logoImage(name);
    if (!renderer) return false;
    // The drawing's coverage, then the ink through it.
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sized in device pixels, so the mark is sharp on dense screens: 20 by 20 at a ratio of 2
    // makes 40 by 40. Fractions round up, so 15 at 1.5 gives 23 pixels rather than a cut edge.
    QImage mask(QSize(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale))),
                QImage::Format_ARGB32_Premultiplied);
    // Set before a painter opens on the image, so that the drawing below works in the rect's own
    // units and drawImage puts 40 pixels back at a size of 20.
    mask.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, and leftover alpha would be inked as if it were
    // part of the mark.
    mask.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn onto the target.
        QPainter drawing(&mask);
        drawing.setRenderHint(QPainter::Antialiasing);
        renderer->render(&drawing, QRectF(QPointF(0, 0), rect.size()));
        // SourceIn keeps the ink in proportion to the alpha already there: an edge pixel covered
        // by half gets half the ink's opacity, an empty one stays clear. It needs an image of its
        // own, since on the target it would also ink whatever was painted there before.
        drawing.setCompositionMode(QPainter::CompositionMode_SourceIn);
        drawing.fillRect(QRectF(QPointF(0, 0), rect.size()), ink);
    }
    painter.drawImage(rect.topLeft(), mask);
    return true;
}

} // namespace roza::Logos
