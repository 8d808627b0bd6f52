#pragma once

// The text of a valid item entry of a list, with `extra` members after the required ones (a later
// member of the same name wins).

#include <string>
#include <string_view>

inline std::string itemJSON(std::string_view id, std::string_view extra = "") {
    std::string json = R"({"id": ")" + std::string(id) + R"(", "kind": "image", "title": "T", "file": "", "size": "",
      "bytes": 0, "format": "", "source": "", "date": "", "addedAt": 1, "tags": [], "notes": [],
      "starred": false, "deleted": false)";
    if (!extra.empty()) json += ", " + std::string(extra);
    return json + "}";
}
