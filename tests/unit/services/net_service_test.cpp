// The connectivity checks over a recording stand-in for the resolver, the
// client and the clock: which lookups and requests happen in which order,
// and what each answer makes of a check. Nothing here leaves the process.
#include "services/net_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "base/error.hpp"
#include "support/error_chain.hpp"
#include "support/test_env.hpp"

namespace velk::net_service {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// How a host answers: resolvable or not, then a status after some time, or
// no response at all (status 0).
struct Host {
    bool resolves = true;
    long status = 200;
    std::chrono::milliseconds takes = 20ms;
};

struct World {
    std::map<std::string, Host> hosts;  // unknown hosts do not resolve
    std::map<std::string, std::string> env;
    bool client_fails = false;
    std::vector<std::string> log;
    std::chrono::steady_clock::time_point clock{};

    Probes probes() {
        Probes p;
        p.resolve = [this](const std::string& host) {
            log.push_back("resolve " + host);
            auto it = hosts.find(host);
            return it != hosts.end() && it->second.resolves;
        };
        p.open_client = [this]() -> Probes::Head {
            log.push_back("client");
            if (client_fails) throw Error("could not start an HTTP request");
            return [this](const std::string& url) -> long {
                log.push_back("HEAD " + url);
                const Host& host = hosts.at(url.substr(std::string("https://").size()));
                clock += host.takes;
                if (host.status == 0) throw Error("Timeout was reached");
                return host.status;
            };
        };
        p.now = [this] { return clock; };
        p.env = [this](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        return p;
    }
};

TEST(SplitTargets, PiecesAtCommasTrimmedEmptyOnesKept) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"github.com", {"github.com"}},
        {" a , b\t", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {" ", {""}},
        {"a, ,b", {"a", "", "b"}},
        {"", {"github.com", "registry.npmjs.org", "registry-1.docker.io", "api.nuget.org", "pypi.org"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(split_targets(text), expected) << "'" << text << "'";
}

TEST(NextTrimmed, GivesEachPieceThenNone) {
    SplitCursor cursor{" x ;y"};
    EXPECT_EQ(next_trimmed(cursor, ';'), "x");
    EXPECT_EQ(next_trimmed(cursor, ';'), "y");
    EXPECT_EQ(next_trimmed(cursor, ';'), std::nullopt);
    EXPECT_EQ(next_trimmed(cursor, ';'), std::nullopt);
}

TEST(CheckConnectivity, OneLookupThenOneRequestPerTargetInOrder) {
    World world;
    world.hosts = {{"a.test", {}}, {"b.test", {}}, {"gone.test", {false}}};
    const auto result = check_connectivity(" a.test,gone.test, ,b.test,", world.probes());
    EXPECT_THAT(world.log, ElementsAre("client", "resolve a.test", "HEAD https://a.test", "resolve gone.test",
                                       "resolve ", "resolve b.test", "HEAD https://b.test", "resolve "));
    std::vector<std::string> targets;
    for (const auto& c : result.checks) targets.push_back(c.target);
    EXPECT_THAT(targets, ElementsAre("a.test", "gone.test", "", "b.test", ""));
}

TEST(CheckConnectivity, DefaultTargetsShareOneClient) {
    World world;
    for (auto host : k_default_targets) world.hosts[std::string(host)] = {};
    const auto result = check_connectivity("", world.probes());
    EXPECT_EQ(std::count(world.log.begin(), world.log.end(), "client"), 1);
    EXPECT_EQ(world.log.size(), 11u);
    ASSERT_EQ(result.checks.size(), 5u);
    EXPECT_EQ(result.checks[4].target, "pypi.org");
}

TEST(CheckConnectivity, WhatEachAnswerMakesOfACheck) {
    struct Case {
        const char* name;
        Host host;
        ConnectivityCheck expected;
    };
    const std::vector<Case> cases = {
        {"200 fast", {true, 200, 40ms}, {"h", true, true, 40, Severity::info}},
        {"399 is still fine", {true, 399, 0ms}, {"h", true, true, 0, Severity::info}},
        {"499 ms is fast", {true, 204, 499ms}, {"h", true, true, 499, Severity::info}},
        {"500 ms is slow", {true, 204, 500ms}, {"h", true, true, 500, Severity::warning}},
        {"200 after 600 ms", {true, 200, 600ms}, {"h", true, true, 600, Severity::warning}},
        {"404 fast is a warning, not a failure", {true, 404, 80ms}, {"h", true, false, 80, Severity::warning}},
        {"503", {true, 503, 10ms}, {"h", true, false, 10, Severity::warning}},
        {"199", {true, 199, 10ms}, {"h", true, false, 10, Severity::warning}},
        {"no response", {true, 0, 5000ms}, {"h", true, false, std::nullopt, Severity::error}},
        {"no address", {false}, {"h", false, false, std::nullopt, Severity::error}},
    };
    for (const auto& c : cases) {
        World world;
        world.hosts["h"] = c.host;
        const auto result = check_connectivity("h", world.probes());
        ASSERT_EQ(result.checks.size(), 1u) << c.name;
        EXPECT_EQ(result.checks[0], c.expected) << c.name;
    }
}

TEST(CheckConnectivity, AClientThatCannotBeBuiltEndsItBeforeAnyLookup) {
    World world;
    world.client_fails = true;
    world.hosts["h"] = {};
    EXPECT_THAT(test::chain_of([&] { check_connectivity("h", world.probes()); }),
                ElementsAre("could not start an HTTP request"));
    EXPECT_THAT(world.log, ElementsAre("client"));
}

TEST(MaskPassword, OnlyTheUserInfoPasswordIsHidden) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://user:secret@proxy:8080", "http://user:***@proxy:8080"},
        {"http://proxy:8080", "http://proxy:8080"},
        {"http://user@proxy:8080", "http://user@proxy:8080"},
        {"http://user:@proxy:8080/", "http://user:***@proxy:8080/"},
        {"http://user:p@ss:w/rd@proxy:8080", "http://user:***@proxy:8080"},
        {"user:secret@proxy:3128", "user:***@proxy:3128"},
        {"socks5h://u:p@10.0.0.1:1080", "socks5h://u:***@10.0.0.1:1080"},
        {"proxy.corp:3128", "proxy.corp:3128"},
        {"", ""},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(mask_password(url), expected) << url;
}

TEST(ProxySettings, UpperCaseFirstThenLowerCaseProxyPasswordsMasked) {
    using Env = std::map<std::string, std::string>;
    const std::vector<std::pair<Env, ProxySettings>> cases = {
        {{}, {}},
        {{{"http_proxy", "http://p:3128"}}, {"http://p:3128", std::nullopt, std::nullopt}},
        {{{"HTTP_PROXY", "http://U:1"}, {"http_proxy", "http://l:2"}}, {"http://U:1", std::nullopt, std::nullopt}},
        {{{"https_proxy", "http://me:pw@p:8080"}, {"no_proxy", "localhost,.corp"}},
         {std::nullopt, "http://me:***@p:8080", "localhost,.corp"}},
        {{{"NO_PROXY", "*"}, {"no_proxy", "x"}, {"HTTPS_PROXY", ""}}, {std::nullopt, "", "*"}},
    };
    for (const auto& [env, expected] : cases) {
        World world;
        world.env = env;
        EXPECT_EQ(proxy_settings(world.probes()), expected) << env.size();
    }
}

TEST(ProxySettings, TheProcessEnvironmentWithInvalidTextUnset) {
    test::ScopedEnv env{{"HTTP_PROXY", "http://a:\xff@p:1"}, {"http_proxy", "http://b:pw@q:2"},
                        {"HTTPS_PROXY", std::nullopt}, {"https_proxy", std::nullopt},
                        {"NO_PROXY", std::nullopt}, {"no_proxy", "\xfe"}};
    EXPECT_EQ(proxy_settings(system_probes()), (ProxySettings{"http://b:***@q:2", std::nullopt, std::nullopt}));
}

TEST(ConnectivityJson, ChecksThenProxyKeysInOrder) {
    Connectivity result;
    result.checks = {{"github.com", true, true, 42, Severity::info}, {"", false, false, std::nullopt, Severity::error}};
    result.proxy.http_proxy = "http://u:***@p:8080";
    EXPECT_EQ(connectivity_json(result), R"({
  "checks": [
    {
      "target": "github.com",
      "dns_ok": true,
      "http_ok": true,
      "latency_ms": 42,
      "status": "info"
    },
    {
      "target": "",
      "dns_ok": false,
      "http_ok": false,
      "latency_ms": null,
      "status": "error"
    }
  ],
  "proxy": {
    "http_proxy": "http://u:***@p:8080",
    "https_proxy": null,
    "no_proxy": null
  }
})");
}

}  // namespace
}  // namespace velk::net_service
