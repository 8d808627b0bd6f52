/*
 * Checks the functions of ChatPoster that build an endpoint, headers and a body, pick the text out
 * of replies and judge a base address. They are called directly on values, without a server or
 * transport, mostly from tables of inputs and exact results. A flag or the host of the base
 * address selects between the Anthropic format and the OpenAI one. An absent text is nullopt,
 * which is kept apart from an empty string.
 */
#include "chat/ChatPoster.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

JSONValue text(std::string s) { return JSONValue::string(std::move(s)); }
// Encoded keys come out sorted, so message(), which gives role first, appears with content first
// in the expected bodies.
JSONValue object(std::vector<JSONMember> members) {
    return JSONValue::object(JSONObject::fromMembers(std::move(members)));
}
JSONValue message(std::string role, JSONValue content) {
    return object({{"role", text(std::move(role))}, {"content", std::move(content)}});
}
JSONValue json(std::string_view source) { return JSONValue::decode(source).value(); }

} // namespace

TEST(ChatFormats, endpointAddsTheVersionOnlyWhereTheBaseHasNoPath) {
    const struct {
        const char* base;
        const char* url;
    } cases[] = {
        {"https://api.example.com", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/", "https://api.example.com/v1/chat/completions"},
        {" https://api.example.com/// ", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/v1", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/openai", "https://api.example.com/openai/chat/completions"},
        {"https://api.example.com/v1/chat/completions", "https://api.example.com/v1/chat/completions"},
        {"https://api.anthropic.com", "https://api.anthropic.com/v1/messages"},
        {"https://api.anthropic.com/v1/", "https://api.anthropic.com/v1/messages"},
        {"https://api.anthropic.com/v1/messages", "https://api.anthropic.com/v1/messages"},
        {"https://eu.api.anthropic.com/v1", "https://eu.api.anthropic.com/v1/messages"},
        {"https://notanthropic.com/v1", "https://notanthropic.com/v1/chat/completions"},
        {"http://localhost:11434/v1", "http://localhost:11434/v1/chat/completions"},
        {"no address/v1", "no address/v1/chat/completions"},
        {"no address", "no address/v1/chat/completions"},
    };
    for (const auto& one : cases) EXPECT_EQ(ChatPoster::endpoint(one.base), one.url) << one.base;
}

// The host must be anthropic.com or end in it after a dot, so evilanthropic.com does not match.
// Case and outer blanks do not matter, but without a scheme the answer is false.
TEST(ChatFormats, anthropicIsItsDomainAndItsSubdomains) {
    EXPECT_TRUE(ChatPoster::isAnthropic("https://anthropic.com"));
    EXPECT_TRUE(ChatPoster::isAnthropic("  HTTPS://API.Anthropic.COM/v1 "));
    EXPECT_FALSE(ChatPoster::isAnthropic("https://evilanthropic.com/v1"));
    EXPECT_FALSE(ChatPoster::isAnthropic("https://anthropic.com.example.org/v1"));
    EXPECT_FALSE(ChatPoster::isAnthropic("api.anthropic.com"));
}

// The vectors are compared in order, so the key has to come before the version. An empty key still
// gives a header, "Bearer " with nothing after it; only nullopt leaves it out.
TEST(ChatFormats, headersCarryTheKeyOnlyWhenGiven) {
    using H = ChatRequest::Header;
    const H json{"Content-Type", "application/json"};
    const H version{"anthropic-version", "2023-06-01"};
    EXPECT_EQ(ChatPoster::headers(false, std::nullopt), std::vector<H>{json});
    EXPECT_EQ(ChatPoster::headers(true, std::nullopt), (std::vector<H>{json, version}));
    EXPECT_EQ(ChatPoster::headers(false, "sk-1"), (std::vector<H>{json, {"Authorization", "Bearer sk-1"}}));
    EXPECT_EQ(ChatPoster::headers(true, "sk-2"), (std::vector<H>{json, {"x-api-key", "sk-2"}, version}));
    EXPECT_EQ(ChatPoster::headers(false, ""), (std::vector<H>{json, {"Authorization", "Bearer "}}));
}

// The texts of the system messages are joined with a blank line into one "system" field, and the
// other messages keep their order. A system message whose content is not a string, like the
// integer 3, is dropped and adds nothing.
TEST(ChatFormats, anthropicBodiesLiftTheSystemMessagesOut) {
    const JSONValue list = JSONValue::array({
        message("system", text("Be brief.")),
        message("user", text("Hi \"there\"")),
        message("system", text("Use metric.")),
        message("assistant", text("Hello")),
        message("system", JSONValue::integer(3)),
    });
    EXPECT_EQ(ChatPoster::body(true, "claude-x", list, true),
              R"({"max_tokens":4096,"messages":[{"content":"Hi \"there\"","role":"user"},)"
              R"({"content":"Hello","role":"assistant"}],"model":"claude-x","stream":true,)"
              R"("system":"Be brief.\n\nUse metric."})");
    const JSONValue plain = JSONValue::array({message("user", text("Hi"))});
    EXPECT_EQ(ChatPoster::body(true, "m", plain, false),
              R"({"max_tokens":4096,"messages":[{"content":"Hi","role":"user"}],"model":"m","stream":false})");
    // Without a usable system text there is no value at all, not an empty one, and a value that is
    // not a list gives no messages instead of failing.
    EXPECT_FALSE(ChatPoster::splitSystem(JSONValue::array({message("system", JSONValue::null())})).system);
    EXPECT_TRUE(ChatPoster::splitSystem(text("not a list")).messages.empty());
}

// The system message stays in its place, and no max_tokens is added.
TEST(ChatFormats, otherBodiesSendTheListUnchanged) {
    const JSONValue list = JSONValue::array({message("system", text("S")), message("user", text("Q"))});
    EXPECT_EQ(
        ChatPoster::body(false, "gpt", list, true),
        R"({"messages":[{"content":"S","role":"system"},{"content":"Q","role":"user"}],"model":"gpt","stream":true})");
}

// Only the first text counts: the tool_use block is passed over, "Hi" is taken and "later" is not
// joined on. A value of the wrong type, such as the number 5 as text, gives nullopt.
TEST(ChatFormats, replyText) {
    const struct {
        bool anthropic;
        const char* reply;
        std::optional<std::string> text;
    } cases[] = {
        {true, R"({"content":[{"type":"tool_use"},{"type":"text","text":"Hi"},{"text":"later"}]})", "Hi"},
        {true, R"({"content":[{"text":5}]})", std::nullopt},
        {true, R"({"content":"Hi"})", std::nullopt},
        {false, R"({"choices":[{"message":{"role":"assistant","content":"Yes"}},{"message":{"content":"No"}}]})",
         "Yes"},
        {false, R"({"choices":[{"message":{"content":null}}]})", std::nullopt},
        {false, R"({"choices":[]})", std::nullopt},
        {false, R"(["choices"])", std::nullopt},
    };
    for (const auto& one : cases)
        EXPECT_EQ(ChatPoster::replyText(one.anthropic, json(one.reply)), one.text) << one.reply;
}

// The text of a message_delta is ignored, since only content_block_delta carries reply text.
// Deltas with a role or partial_json alone give nullopt, and so no piece.
TEST(ChatFormats, deltaText) {
    const struct {
        bool anthropic;
        const char* event;
        std::optional<std::string> text;
    } cases[] = {
        {true, R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"Hel"}})", "Hel"},
        {true, R"({"type":"message_delta","delta":{"text":"no"}})", std::nullopt},
        {true, R"({"type":"content_block_delta","delta":{"partial_json":"{"}})", std::nullopt},
        {false, R"({"choices":[{"delta":{"content":"lo"}}]})", "lo"},
        {false, R"({"choices":[{"delta":{"role":"assistant"}}]})", std::nullopt},
        {false, R"({"choices":[{"delta":{"content":null}}]})", std::nullopt},
        {false, R"({"choices":[]})", std::nullopt},
    };
    for (const auto& one : cases)
        EXPECT_EQ(ChatPoster::deltaText(one.anthropic, json(one.event)), one.text) << one.event;
}

TEST(ChatFormats, baseProblem) {
    const std::string clear = "Use https — an http address would send your key in the clear";
    const struct {
        const char* base;
        std::optional<std::string> problem;
    } cases[] = {
        {"https://api.example.com/v1", std::nullopt},
        {"  http://localhost:11434/v1  ", std::nullopt},
        {"http://LOCALHOST:8080", std::nullopt},
        {"http://127.0.0.1:11434/v1", std::nullopt},
        {"http://[::1]:8080/v1", std::nullopt},
        {"http://127.0.0.2:8080/v1", clear},
        {"http://192.168.1.5/v1", clear},
        {"ftp://example.com/v1", "Enter an http(s) address"},
        {"api.example.com/v1", "Enter the server's full address, like https://api.openai.com/v1"},
        {"", "Enter the server's full address, like https://api.openai.com/v1"},
    };
    for (const auto& one : cases) EXPECT_EQ(ChatPoster::baseProblem(one.base), one.problem) << one.base;
}
