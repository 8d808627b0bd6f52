/*
 * Builds, as one text, the JavaScript that restyles a web page. The CSS rules are put together
 * first, with cssPixels and cssColour writing the lengths and colours, and pageScript then wraps
 * them as string literals in a function that runs itself. Nothing here keeps state. Which rules a
 * page gets is decided in the browser when the script runs, because the host and path are known
 * only there.
 */
#include "UI/WebPage/plain/PageScript.h"

#include <cmath>

namespace roza::WebPageRules {

namespace {

long long rounded(double value) { return std::llround(value); }

// The text as a JavaScript string literal.
std::string javaScriptString(std::string_view text) {
    // Only quotes and backslashes are escaped, so the text must hold no line break, which would
    // break the literal. The host pattern depends on the doubling: without it the literal would
    // drop the backslash and RegExp would see a bare dot, matching any character.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string cssPixels(double length) { return std::to_string(rounded(length)) + "px"; }

std::string cssColour(const CssColour& colour) {
    // Working in whole hundredths gives the short form: 0.35 becomes 35 and "0.35", 0.5 becomes 50
    // and "0.5", 0.05 becomes 5 and "0.05", 1 becomes 100 and "1.0".
    const long long hundredths = rounded(colour.alpha * 100);
    std::string alpha = std::to_string(hundredths / 100) + ".";
    const long long fraction = hundredths % 100;
    if (fraction == 0)
        alpha += "0";
    else if (fraction % 10 == 0)
        alpha += std::to_string(fraction / 10);
    else
        alpha += (fraction < 10 ? "0" : "") + std::to_string(fraction);
    return "rgba(" + std::to_string(rounded(colour.red * 255)) + "," + std::to_string(rounded(colour.green * 255)) +
           "," + std::to_string(rounded(colour.blue * 255)) + "," + alpha + ")";
}

std::string scrollbarStyle(const CssColour& thumb, const CssColour& thumbHover) {
    const std::string lane = cssPixels(10);
    // The transparent border, with the background clipped to the padding box, leaves 10 - 2 * 3 =
    // 4 pixels of visible thumb across the lane. The hover rule repeats the clip because its
    // background shorthand resets it.
    const std::string border = cssPixels(3);
    return "::-webkit-scrollbar{width:" + lane + ";height:" + lane + ";background:transparent}" +
           "::-webkit-scrollbar-thumb{background:" + cssColour(thumb) + ";border-radius:999px;border:" + border +
           " solid transparent;background-clip:padding-box}" +
           "::-webkit-scrollbar-thumb:hover{background:" + cssColour(thumbHover) + ";border:" + border +
           " solid transparent;background-clip:padding-box}" + "::-webkit-scrollbar-corner{background:transparent}";
}

std::string watchPageStyle(const CssColour& background) {
    return "html,body{overflow:hidden!important;background:" + cssColour(background) + "!important}" +
           "ytd-masthead,#masthead-container,#secondary,#below,#comments,ytd-watch-next-secondary-results-renderer,"
           "tp-yt-paper-dialog,#chat,#related,ytd-merch-shelf-renderer,.ytp-pause-overlay,.ytp-chrome-top,"
           ".ytp-gradient-top,ytd-popup-container{display:none!important}"
           "#page-manager,ytd-watch-flexy,#primary,#primary-inner,#player,#player-container-outer,"
           "#player-container-inner,#player-container,#movie_player,.html5-video-container{position:fixed!important;"
           "inset:0!important;width:100vw!important;height:100vh!important;max-width:none!important;"
           "max-height:none!important;margin:0!important;padding:0!important;top:0!important;left:0!important}"
           "video.html5-main-video{width:100%!important;height:100%!important;left:0!important;top:0!important;"
           "object-fit:contain}";
}

// The path must be exactly "/watch"; the query is not part of pathname. The test for the style's
// id turns the second add into a no-op when the first one succeeded.
std::string pageScript(const CssColour& thumb, const CssColour& thumbHover, const CssColour& watchBackground) {
    // At document creation there is no document element yet: the first add then finds no place and
    // the one at DOMContentLoaded puts the style in; the listener is set before that first try.
    return "(function(){var css=" + javaScriptString(scrollbarStyle(thumb, thumbHover)) + ";if(new RegExp(" +
           javaScriptString(kWatchHostPattern) +
           ").test(location.hostname)&&location.pathname===\"/watch\")"
           "css+=" +
           javaScriptString(watchPageStyle(watchBackground)) + ";function add(){if(document.getElementById(" +
           javaScriptString(kStyleId) +
           "))return;var place=document.head||document.documentElement;if(!place)return;"
           "var style=document.createElement(\"style\");style.id=" +
           javaScriptString(kStyleId) +
           ";style.textContent=css;place.appendChild(style);}"
           "document.addEventListener(\"DOMContentLoaded\",add);add();})();";
}

} // namespace roza::WebPageRules
