// The connectivity checks for real: the system's resolver, the HTTP client
// and an HTTPS server on 127.0.0.1 whose certificate a throw-away CA of the
// test signed. The product always connects to port 443, so the client is
// told to trust that CA and to connect "localhost:443" to the server's port;
// peers are verified as always.
#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "services/net_service.hpp"
#include "support/test_env.hpp"

namespace velk::net_service {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto made = test::run_process(argv, {{{"PATH", "/usr/bin:/bin"}}, std::nullopt, ""});
    ASSERT_EQ(made.status, 0) << made.err;
}

// A CA, a certificate for localhost that it signed, and one that nobody did.
struct Certificates {
    test::TempDir dir;
    std::string ca, cert, key, stray_cert, stray_key;

    Certificates() {
        auto at = [&](const char* name) { return (dir.path() / name).string(); };
        ca = at("ca.pem"), cert = at("cert.pem"), key = at("key.pem");
        stray_cert = at("stray.pem"), stray_key = at("stray.key");
        const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.begin() + 1, ec.begin(), ec.end());
            return args;
        };
        openssl(with({"req", "-x509", "-keyout", at("ca.key"), "-out", ca, "-days", "1", "-subj", "/CN=Velk Test CA",
                      "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=keyCertSign,cRLSign"}));
        openssl(with({"req", "-keyout", key, "-out", at("cert.csr"), "-subj", "/CN=localhost"}));
        test::write_text(dir / "ext.cnf", "subjectAltName=DNS:localhost\n");
        openssl({"x509", "-req", "-in", at("cert.csr"), "-CA", ca, "-CAkey", at("ca.key"), "-CAcreateserial", "-out",
                 cert, "-days", "1", "-extfile", at("ext.cnf")});
        openssl(with({"req", "-x509", "-keyout", stray_key, "-out", stray_cert, "-days", "1", "-subj", "/CN=localhost",
                      "-addext", "subjectAltName=DNS:localhost"}));
    }
};

// Answers every request with the status after the delay, counting them.
class Server {
public:
    Server(const std::string& cert, const std::string& key, int status, std::chrono::milliseconds delay = 0ms)
        : m_server(cert.c_str(), key.c_str()) {
        m_server.Get(".*", [this, status, delay](const httplib::Request&, httplib::Response& res) {
            ++m_requests;
            std::this_thread::sleep_for(delay);
            res.status = status;
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~Server() {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }
    int requests() const { return m_requests; }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_requests{0};
};

// A port of 127.0.0.1 that was free a moment ago and that nothing listens on.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

Connectivity check(const std::string& targets, const std::string& ca, int port) {
    http::ClientOptions options;
    options.ca_file = ca;
    options.connect_to = {"localhost:443:127.0.0.1:" + std::to_string(port)};
    return check_connectivity(targets, system_probes(options));
}

struct HttpsChecks : ::testing::Test {
    Certificates certs;
    // The client honours the proxy variables: the test host is exempt.
    test::ScopedEnv env{{"HTTPS_PROXY", "http://user:secret@127.0.0.1:9"}, {"https_proxy", std::nullopt},
                        {"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt},
                        {"NO_PROXY", "localhost"}, {"no_proxy", std::nullopt}, {"ALL_PROXY", std::nullopt},
                        {"all_proxy", std::nullopt}};
};

TEST_F(HttpsChecks, AnswersOfTheServer) {
    struct Case {
        const char* name;
        int status;
        std::chrono::milliseconds delay;
        bool http_ok;
        Severity expected;
    };
    const std::vector<Case> cases = {
        {"200 fast", 200, 0ms, true, Severity::info},
        {"404 fast", 404, 0ms, false, Severity::warning},
        {"200 after 600 ms", 200, 600ms, true, Severity::warning},
        {"503", 503, 0ms, false, Severity::warning},
    };
    for (const auto& c : cases) {
        Server server(certs.cert, certs.key, c.status, c.delay);
        const auto result = check("localhost", certs.ca, server.port());
        ASSERT_EQ(result.checks.size(), 1u) << c.name;
        const ConnectivityCheck& got = result.checks[0];
        EXPECT_EQ(got.target, "localhost") << c.name;
        EXPECT_TRUE(got.dns_ok) << c.name;
        EXPECT_EQ(got.http_ok, c.http_ok) << c.name;
        ASSERT_TRUE(got.latency_ms) << c.name;
        EXPECT_GE(*got.latency_ms, static_cast<std::uint64_t>(c.delay.count())) << c.name;
        // A machine too busy to finish a handshake within half a second sees
        // a slow answer: the severity follows the latency measured.
        EXPECT_EQ(got.status, *got.latency_ms < 500 ? c.expected : Severity::warning) << c.name;
        EXPECT_EQ(server.requests(), 1) << c.name;
        EXPECT_EQ(result.proxy, (ProxySettings{std::nullopt, "http://user:***@127.0.0.1:9", "localhost"}));
    }
}

TEST_F(HttpsChecks, NoResponseIsAFailedCheck) {
    Server stray(certs.stray_cert, certs.stray_key, 200);
    const ConnectivityCheck failed{"localhost", true, false, std::nullopt, Severity::error};
    EXPECT_THAT(check("localhost", certs.ca, stray.port()).checks, ::testing::ElementsAre(failed));
    EXPECT_EQ(stray.requests(), 0) << "an untrusted certificate ends the exchange";
    EXPECT_THAT(check("localhost", certs.ca, closed_port()).checks, ::testing::ElementsAre(failed));
}

TEST_F(HttpsChecks, EmptyPiecesNeverReachTheServer) {
    Server server(certs.cert, certs.key, 200);
    const auto result = check(", localhost ,", certs.ca, server.port());
    ASSERT_EQ(result.checks.size(), 3u);
    const ConnectivityCheck empty{"", false, false, std::nullopt, Severity::error};
    EXPECT_EQ(result.checks[0], empty);
    EXPECT_TRUE(result.checks[1].http_ok);
    EXPECT_EQ(result.checks[2], empty);
    EXPECT_EQ(server.requests(), 1);
}

}  // namespace
}  // namespace velk::net_service
