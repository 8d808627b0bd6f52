#pragma once

// Fetching from the web for link saves: the live fetcher (one guarded hop over the HTTP client) and
// the fetches built on whatever fetcher is in use (`LiveWeb::shared`): a GET that follows redirects
// with every hop checked by the network guard, pages, media with their limits, pictures, and the
// picture addresses a page names.

#include "intake/WebFetching.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace roza {

class LiveWeb : public WebFetching {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    static constexpr std::string_view kBrowserUserAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
        "Safari/605.1.15";
    static constexpr std::string_view kRefused = "Can't reach that link";
    static constexpr int kMostRedirects = 5;
    static constexpr std::int64_t kPageBytes = 4 * 1024 * 1024;
    static constexpr double kPageSeconds = 30;
    static constexpr std::int64_t kMostMediaBytes = 62'914'560;

    // One hop: refuses an address that the network guard refuses, and connects only to the addresses
    // the guard checked, whatever the name resolves to afterwards.
    WebResult fetch(const WebRequest& request) override;

    // The process-wide fetcher in use (a LiveWeb unless replaced); readable and replaceable from any
    // thread. `setShared` gives the fetcher it replaces.
    static std::shared_ptr<WebFetching> shared();
    static std::shared_ptr<WebFetching> setShared(std::shared_ptr<WebFetching> fetcher);

    struct Reply {
        int status = 0;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;                           // at most the byte limit
        std::string finalAddress;
    };
    // A GET through the fetcher in use that follows up to five redirects (a status from 300 to 399
    // with a "location", resolved against the current address), each address checked by the guard
    // first; the time limit covers every hop. Fails with kRefused for a refused, unparseable or
    // over-redirected address, else with the transport's text.
    static std::variant<Reply, std::string> get(std::string_view address, const Headers& headers,
                                                std::int64_t byteLimit, double timeLimitSeconds);

    // A page's text (4 MiB at most, 30 s), or nothing when the request fails, the status is not
    // 200-299, or a redirect leads somewhere the guard refuses.
    static std::optional<std::string> fetchPage(std::string_view address);

    struct Media {
        std::string bytes;
        std::string extension; // lower case with its dot: ".png", ".mp4"
        std::string address;   // the address that answered, after redirects
        bool isVideo() const;
    };
    using MediaResult = std::variant<Media, std::string>;
    // A picture or video address, fetched whole (at most 62,914,560 bytes: a longer body fails with
    // "too large", never cut short), with a browser User-Agent, an Accept for pictures and videos and
    // the referring page when one is given. Text, JSON and XML replies fail, and so does a body whose
    // kind neither its bytes, its content type nor its address tell.
    static MediaResult fetchMedia(std::string_view address, std::optional<std::string_view> referer = std::nullopt);
    // The media candidates of the address's site rules, in order; the first success, or the last
    // failure ("no url" when there was no candidate).
    static MediaResult fetchFirstMedia(std::string_view address);
    // The address, then at most three http or https candidates, each fetched as a direct picture or
    // video before any page is read.
    static std::optional<Media> tryMedia(std::string_view address, const std::vector<std::string>& candidates);

    struct Picture {
        std::string bytes;
        std::string extension;
        std::string address; // where the picture came from
        std::string title;
    };
    // The first candidate (the first address in front) that yields a picture; when none does, up to
    // three http candidates are read as pages and the pictures they name tried. The title is the hint
    // when not blank, else a page's title, else a name made from the address.
    static std::optional<Picture> fetchPicture(std::string_view first, const std::vector<std::string>& candidates,
                                               std::string_view titleHint,
                                               std::optional<std::string_view> referer = std::nullopt);

    // The addresses to try for a picture, best first, the given address always last.
    static std::vector<std::string> mediaCandidates(std::string_view address);
    // The picture addresses a page names, resolved against its address: the site rules' first, then
    // og:image:secure_url, og:image, twitter:image:src, twitter:image, a link rel="image_src", and the
    // entries of img srcset attributes.
    static std::vector<std::string> pagePictures(std::string_view html, std::string_view pageAddress);
    // A page's cover candidates, best first, without repeats.
    static std::vector<std::string> coverCandidates(std::string_view html, std::string_view address);
    // A Figma page's cover addresses, best first: what the page names, then the file's thumbnail.
    static std::vector<std::string> figmaPreview(std::string_view html, std::string_view address);

    // The extension of media bytes: told from the bytes, else the content type, else the address.
    static std::optional<std::string> mediaExtension(std::string_view bytes, std::string_view contentType,
                                                     std::string_view address);
};

} // namespace roza
