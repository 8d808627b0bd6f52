#pragma once

// The public addresses of the three sites that board imports read, in one table: the readers build
// their requests and page links from it, and the fake web of the self-tests serves the same hosts.

#include <string_view>

namespace roza::BoardHosts {

inline constexpr std::string_view kScheme = "https";

inline constexpr std::string_view kPinterestSite = "www.pinterest.com";
inline constexpr std::string_view kPinterestPictures = "i.pinimg.com";
inline constexpr std::string_view kPinterestVideos = "v1.pinimg.com";
// The domain of Pinterest's pictures and clips: the hosts above and every other name under it.
inline constexpr std::string_view kPinterestMediaDomain = "pinimg.com";

inline constexpr std::string_view kCosmosSite = "www.cosmos.so";
inline constexpr std::string_view kCosmosAPI = "api.www.cosmos.so";
inline constexpr std::string_view kCosmosMedia = "cdn.cosmos.so";

inline constexpr std::string_view kArenaSite = "www.are.na";
inline constexpr std::string_view kArenaAPI = "api.are.na";
inline constexpr std::string_view kArenaPictures = "images.are.na";
inline constexpr std::string_view kArenaAttachments = "attachments.are.na";

} // namespace roza::BoardHosts
