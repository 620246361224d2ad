// SHA-256 against the published test vectors, whole and fed in pieces (run on
// Linux against libcrypto and under Wine against CNG).
#include "utils/checksum.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::checksum {
namespace {

struct Vector {
    std::string input;
    const char* digest;
};

const Vector k_vectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(ChecksumTest, KnownVectorsWhole) {
    for (const auto& v : k_vectors) EXPECT_EQ(sha256_hex(v.input), v.digest) << v.input.size() << " bytes";
}

TEST(ChecksumTest, KnownVectorsInPieces) {
    // 8 KiB pieces as the file reader feeds them, and uneven ones.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{8192}}) {
        for (const auto& v : k_vectors) {
            if (piece == 1 && v.input.size() > 1000) continue;
            Sha256 digest;
            for (std::size_t at = 0; at < v.input.size(); at += piece) {
                digest.update(std::string_view(v.input).substr(at, piece));
            }
            digest.update("");
            EXPECT_EQ(digest.hex(), v.digest) << v.input.size() << " bytes in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace velk::checksum
