#pragma once

// What the bridge's tests build their libraries and web from: grey pictures and a web of fixed pages.

#include "intake/WebFetching.h"
#include "platform/Picture.h"

#include <map>
#include <string>

namespace roza::test {

// A PNG of width × height pixels, every one the grey level.
inline std::string greyPNG(int width, int height, unsigned char grey) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.data.assign(std::size_t(width) * height * 3, grey);
    return *Picture::encodePNG(pixels);
}

// A web of the test's pages by address; any other address fails.
struct PageWeb : WebFetching {
    std::map<std::string, WebResponse> pages;
    WebResult fetch(const WebRequest& request) override {
        auto found = pages.find(request.url);
        if (found == pages.end()) return WebError{"no such site"};
        return found->second;
    }
};

} // namespace roza::test
