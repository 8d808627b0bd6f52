#include "base/WebAddress.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(WebAddress, parsesAndWritesBackTheNormalForm) {
    struct Case {
        std::string input;
        std::optional<std::string> written; // nothing: the text parses to nothing
    } cases[] = {
        {"HTTPS://Example.COM", "https://example.com/"},
        {"https://example.com:443/a", "https://example.com/a"},
        {"http://example.com:80", "http://example.com/"},
        {"http://example.com:81/x", "http://example.com:81/x"},
        {"https:example.com/p", "https://example.com/p"},
        {"https:/\\\\example.com", "https://example.com/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://2130706433/", "http://127.0.0.1/"},
        {"http://127.1/", "http://127.0.0.1/"},
        {"http://0177.0.0.1/", "http://127.0.0.1/"},
        {"http://1.2.65535/", "http://1.2.255.255/"},
        {"http://0x/", "http://0.0.0.0/"},
        {"http://1.2.3.4./", "http://1.2.3.4/"},
        {"http://1.2.65536/", std::nullopt},
        {"http://1.2.3.256/", std::nullopt},
        {"http://1.2.3.4.5/", std::nullopt},
        {"http://example.123/", std::nullopt},
        {"http://1.+1.3.4/", std::nullopt},
        {"http://-0.1.2.3/", std::nullopt},
        {"http://1.+1/", "http://1.+1/"}, // ends in a name: a domain
        {"http://123.example/", "http://123.example/"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        {"http://[::1/", std::nullopt},
        {"http://[fe80::1%25en0]/", std::nullopt},
        {"http://a%20b.com/", std::nullopt},
        {"http://exa%4Dple.com/", "http://example.com/"},
        {"http://exa%ZZple.com/", std::nullopt},
        {"http://%FF.com/", std::nullopt},
        {"no colon at all", std::nullopt},
        {"example.com", std::nullopt},
        {"https://", std::nullopt},
        {"mailto:someone", "mailto:someone"},
        {"file:///Users/me/a.png", "file:/Users/me/a.png"},
        {"https://example.com/?", "https://example.com/?"},
        {"https://example.com/#", "https://example.com/#"},
        {"https://user:pass@example.com/", "https://user:pass@example.com/"},
        {"https://@example.com/", "https://example.com/"},
        {"https://a@b@example.com/", std::nullopt},
        {"https://example.com:x/", std::nullopt},
        {"https://exa mple.com/", std::nullopt},
        {"https://example.com/a%20b?q=%C3%A9#f", "https://example.com/a%20b?q=%C3%A9#f"},
    };
    for (const auto& c : cases) {
        auto parsed = WebAddress::parse(c.input);
        if (!c.written) {
            EXPECT_FALSE(parsed.has_value()) << c.input << " gave " << parsed->text();
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.input;
        EXPECT_EQ(parsed->text(), *c.written) << c.input;
        EXPECT_EQ(WebAddress::parse(parsed->text())->text(), parsed->text())
            << "the written form is stable: " << c.input;
    }
}

TEST(WebAddress, fieldsOfAParsedAddress) {
    auto a = WebAddress::parse("HTTPS://Example.com:8443/p?q#f").value();
    EXPECT_EQ(a.scheme, "https");
    EXPECT_EQ(a.host, "example.com");
    EXPECT_EQ(a.port, 8443);
    EXPECT_EQ(a.effectivePort(), 8443);
    EXPECT_EQ(a.path, "/p");
    EXPECT_EQ(a.query, "q");
    EXPECT_EQ(a.fragment, "f");
    auto mail = WebAddress::parse("mailto:someone").value();
    EXPECT_FALSE(mail.host.has_value());
    EXPECT_EQ(mail.path, "someone");
    EXPECT_EQ(mail.effectivePort(), std::nullopt);
    EXPECT_EQ(WebAddress::parse("http://x.org").value().effectivePort(), 80);
    auto noQuery = WebAddress::parse("https://x.org/a").value();
    EXPECT_FALSE(noQuery.query.has_value());
    EXPECT_FALSE(noQuery.fragment.has_value());
}

TEST(WebAddress, resolvesLinksAgainstABase) {
    auto base = WebAddress::parse("https://example.com/a/b?x=1").value();
    struct Case {
        std::string link, expected;
    } cases[] = {
        {"../c", "https://example.com/c"},
        {"?q=1", "https://example.com/a/b?q=1"},
        {"//other.org/p", "https://other.org/p"},
        {"c", "https://example.com/a/c"},
        {"/root", "https://example.com/root"},
        {"#frag", "https://example.com/a/b?x=1#frag"},
        {"./d/./e/../f", "https://example.com/a/d/f"},
        {"http://elsewhere.net", "http://elsewhere.net/"},
        {"../../../../up", "https://example.com/up"},
    };
    for (const auto& c : cases) {
        auto resolved = base.resolved(c.link);
        ASSERT_TRUE(resolved.has_value()) << c.link;
        EXPECT_EQ(resolved->text(), c.expected) << c.link;
    }
    EXPECT_FALSE(base.resolved("https://").has_value());
    EXPECT_FALSE(base.resolved("a b").has_value());
}

TEST(IPAddress, parsesAndWrites) {
    EXPECT_EQ(IPAddress::parseV4("10.0.0.1")->text(), "10.0.0.1");
    EXPECT_FALSE(IPAddress::parseV4("1.2.3").has_value());
    EXPECT_FALSE(IPAddress::parseV4("1.2.3.4.5").has_value());
    EXPECT_FALSE(IPAddress::parseV4("1.2.3.999").has_value());
    EXPECT_EQ(IPAddress::parseV6("0:0:0:0:0:0:0:1")->text(), "::1");
    EXPECT_EQ(IPAddress::parseV6("::ffff:1.2.3.4")->v6()[5], 0xFFFF);
    EXPECT_FALSE(IPAddress::parseV6("::1%lo0").has_value());
    EXPECT_FALSE(IPAddress::parseV6("1.2.3.4").has_value());
}
