/*
 * Holds the fixed table of chat services and looks a service up by its id.
 */
#include "chat/ChatPresets.h"

#include <array>

namespace roza {

namespace {

constexpr std::array presets = {
    ChatPreset{"chatgpt", "https://api.openai.com/v1", "gpt-5-mini"},
    ChatPreset{"claude", "https://api.anthropic.com/v1", "claude-sonnet-5"},
    ChatPreset{"gemini", "https://generativelanguage.googleapis.com/v1beta/openai", "gemini-2.5-flash"},
    ChatPreset{"openrouter", "https://openrouter.ai/api/v1", "openrouter/auto"},
    ChatPreset{"local", "http://127.0.0.1:11434/v1", std::nullopt},
    ChatPreset{"other", "", std::nullopt},
};

} // namespace

std::span<const ChatPreset> chatPresets() { return presets; }

// The pointer leads into the constant table, so it stays valid for the whole run and needs no
// release. An unknown id gives null, which callers must test for.
const ChatPreset* chatPreset(std::string_view id) {
    for (const ChatPreset& preset : presets)
        if (preset.id == id) return &preset;
    return nullptr;
}

} // namespace roza
