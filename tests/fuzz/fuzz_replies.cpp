// The bodies of the hosted platform's and GitHub's replies, each read as the
// call that receives it reads it. The first byte picks the reply.

#include "fuzz_support.hpp"
#include "integrations/github.hpp"
#include "integrations/hosted_platform.hpp"
#include "model/record_json.hpp"
#include "services/platform_service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    const auto input = fuzz::split(data, size);
    const std::string body(input.rest);
    fuzz::refusals_allowed([&] {
        // The selector byte modulo 10 picks one of ten reply readers, so every byte value reaches
        // one; a selector of 23, for example, gives 3, the Identity reader.
        switch (input.selector % 10) {
            case 0: record::from_json<platform::DeviceCodeResponse>(body); break;
            case 1: record::from_json<platform::TokenSuccess>(body); break;
            case 2: record::from_json<platform::ErrorBody>(body); break;
            case 3: record::from_json<platform::Identity>(body); break;
            case 4: record::from_json<platform::IngestResponse>(body); break;
            // The snapshot is split only when its envelope reads; a velk::Error from either step
            // counts as a refusal.
            case 5: platform_service::snapshot_parts(platform::read_snapshot_envelope(body).snapshot); break;
            // This case reads no JSON: the body is the Retry-After value of a 429 reply whose own
            // body is empty.
            case 6: platform::rate_limit_error({429, {{"Retry-After", body}}, ""}); break;
            case 7: record::from_json<github::GitHubRepository>(body); break;
            case 8: record::from_json<github::GitHubUser>(body); break;
            case 9: record::from_json<github::GitHubRelease>(body); break;
        }
    });
    return 0;
}
