#pragma once

// The chat services a user picks from, and the public addresses of the hosted ones: the one table
// of the services' own addresses.

#include <optional>
#include <span>
#include <string_view>

namespace roza {

struct ChatPreset {
    std::string_view id;
    std::string_view baseAddress;                 // empty for "other"
    std::optional<std::string_view> defaultModel; // none for "local" and "other"
};

// In the order the settings list them.
std::span<const ChatPreset> chatPresets();
// The preset of that id, or nothing.
const ChatPreset* chatPreset(std::string_view id);

// Anthropic's registrable domain: its API host and every subdomain speak Anthropic's messages form.
inline constexpr std::string_view kAnthropicDomain = "anthropic.com";
// The address shown to a user who typed something that is no address.
inline constexpr std::string_view kExampleBaseAddress = "https://api.openai.com/v1";

} // namespace roza
