/*
 * Runs an httplib server on a loopback port picked at construction, in a thread of its own, with
 * one handler for every GET and POST. The handler records each request with lower-cased header
 * names, then serves the next scripted reply stored under "METHOD target". The mutex guards the
 * scripts, counters and records, which the server thread and the test's calls to reply() and
 * requests() share. The destructor stops the server and joins its thread.
 */
#include "support/fake_platform.hpp"

#include <httplib.h>

#include <chrono>

namespace velk::test {

struct FakePlatform::Impl {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex lock;
    std::map<std::string, std::vector<FakeReply>> scripts;
    // Replies already served per key; reply() resets it.
    std::map<std::string, std::size_t> served;
    std::vector<RecordedRequest> requests;
};

FakePlatform::FakePlatform() : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    auto handle = [&impl](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded{req.method, req.target, {}, req.body};
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            // Lower-casing lets RecordedRequest::header find a name however the client spelled it.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            recorded.headers.emplace(lower, value);
        }
        std::lock_guard<std::mutex> guard(impl.lock);
        impl.requests.push_back(recorded);
        const std::string key = req.method + " " + req.target;
        auto script = impl.scripts.find(key);
        // A key scripted with an empty list is treated as unscripted.
        if (script == impl.scripts.end() || script->second.empty()) {
            res.status = 404;
            return;
        }
        std::size_t& n = impl.served[key];
        // The index stops at the last reply: with three replies, the fourth request has n = 3 and
        // gets index min(3, 2) = 2, as does every later one.
        const FakeReply& reply = script->second[std::min(n, script->second.size() - 1)];
        ++n;
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        res.set_content(reply.body, "application/json");
    };
    impl.server.Get(".*", handle);
    impl.server.Post(".*", handle);
    // The port is bound and known before the thread starts, so url() is valid as soon as the
    // constructor returns.
    impl.port = impl.server.bind_to_any_port("127.0.0.1");
    impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
    // Stopping before the loop runs would leave it running for ever.
    while (!impl.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakePlatform::~FakePlatform() {
    // stop() ends the listen loop, so the join below returns.
    m_impl->server.stop();
    m_impl->thread.join();
}

std::string FakePlatform::url() const { return "http://127.0.0.1:" + std::to_string(m_impl->port); }

void FakePlatform::reply(const std::string& method, const std::string& target, std::vector<FakeReply> replies) {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->scripts[method + " " + target] = std::move(replies);
    // Dropping the counter makes a new script start at its first reply.
    m_impl->served.erase(method + " " + target);
}

std::vector<RecordedRequest> FakePlatform::requests() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // A copy taken under the lock, so the test can read it while the server thread keeps
    // appending.
    return m_impl->requests;
}

}  // namespace velk::test
