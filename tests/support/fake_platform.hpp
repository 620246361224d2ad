#pragma once
// An in-process stand-in for the hosted platform on 127.0.0.1: answers each
// method and path with scripted replies (in turn, the last one repeating)
// and records every request it receives.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velk::test {

struct FakeReply {
    int status = 200;
    std::string body = "{}";
    std::vector<std::pair<std::string, std::string>> headers;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // the path and query exactly as sent
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    std::string url() const;
    // Replies to `method target`, in turn; the last repeats. Unscripted
    // requests get 404 with an empty body.
    void reply(const std::string& method, const std::string& target, std::vector<FakeReply> replies);
    std::vector<RecordedRequest> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace velk::test
