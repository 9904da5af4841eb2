// SPDX-License-Identifier: MIT
#include "registry/code_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "registry/key_file.h"
#include "registry/register.h"
#include "tests/support/temp_dir.h"

namespace marvanel::registry {
namespace {

using testing::TempDir;

// Checks the keyed hash that turns each code into a 64-bit register value, and the key file that
// stores its key as 64 hex digits. CodeKey and KeyedBlake2b are compared with libsodium's
// crypto_generichash, for single codes and for batches with and without AVX2 lanes. The key file
// is checked for owner-only creation, its hex content, and keeping an existing key. It is also
// checked for refusing bad content or any group or other permission with a RegisterError of kind
// Key. counting_key gives a fixed key whose byte k is k.
CodeKey::Bytes counting_key() {
    CodeKey::Bytes key{};
    for (std::size_t k = 0; k < key.size(); ++k) key[k] = static_cast<unsigned char>(k);
    return key;
}

// The hash from libsodium's one-shot call, as the register defines it: 16 bytes, the first
// 8 read little-endian.
std::uint64_t one_shot_hash(const CodeKey::Bytes& key, std::string_view code) {
    unsigned char out[16];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(code.data()),
                       code.size(), key.data(), key.size());
    std::uint64_t hash = 0;
    // Looping from byte 7 down puts out[7] in the top byte and out[0] in the bottom one.
    for (int k = 7; k >= 0; --k) hash = hash << 8 | out[k];
    return hash;
}

TEST(CodeKey, HashEqualsOneShotKeyedBlake2bForEveryCodeShape) {
    const CodeKey key(counting_key());
    // Lengths 127, 128 and 129 sit on either side of 128, the BLAKE2b block size, so codes that
    // fill exactly one block or spill into a second are covered, along with an empty and a
    // non-ASCII code.
    const std::vector<std::string> codes = {"",
                                            "A",
                                            "A7K2M9Q4X1",
                                            "防伪-0001-K9F3",
                                            std::string(127, 'x'),
                                            std::string(128, 'y'),
                                            std::string(129, 'z'),
                                            std::string(1000, '7')};
    for (const std::string& code : codes) {
        EXPECT_EQ(key.hash(code), one_shot_hash(counting_key(), code)) << code.size();
        EXPECT_EQ(key.hash(code), key.hash(code)) << "the keyed state must not be used up";
    }
    // Fixed value, so a change of the hash (which would orphan every register) shows.
    EXPECT_EQ(static_cast<std::int64_t>(key.hash("A7K2M9Q4X1")), 5047792362126365407);
    // generate() draws a new key, so its hash of the same code must differ from the counting
    // key's.
    EXPECT_NE(CodeKey::generate().hash("A7K2M9Q4X1"), key.hash("A7K2M9Q4X1"));
}

// The four-lane path and the one-at-a-time path against libsodium, over codes of every
// length class in one call, so lanes mix short codes with ones that take the long path.
TEST(CodeKey, ManyHashesAtOnceEqualOneShotKeyedBlake2bInEveryLanePath) {
    CodeKey::Bytes key_bytes = counting_key();
    // key_bytes differs from counting_key() in its last byte, and the expected hashes use
    // key_bytes, so every byte given to KeyedBlake2b must count.
    key_bytes[31] = 0xfe;
    const KeyedBlake2b keyed(key_bytes);
    std::vector<std::string> codes = {"", "7", "A7K2M9Q4X1", "\xb7\xc0\xce\xb1-0001",  // GBK
                                      "防伪-0001-K9F3", std::string(128, 'y'),
                                      std::string(129, 'z'), std::string(300, 'w')};
    // 41 more codes built from multiples of 7919 bring the count to 49, not a multiple of four, so
    // the four-lane path also meets a part-filled last group.
    for (int n = 0; n < 41; ++n) codes.push_back("MV" + std::to_string(n * 7919) + "-Q");
    const std::vector<std::string_view> views(codes.begin(), codes.end());
    for (const bool avx2 : {false, true}) {
        SCOPED_TRACE(avx2 ? "four lanes" : "one at a time");
        // GTEST_SKIP leaves the test after the one-at-a-time pass has run, so on a CPU without
        // AVX2 the CodeKey checks below are skipped too.
        if (avx2 && !KeyedBlake2b::avx2_available()) GTEST_SKIP() << "no AVX2 on this CPU";
        std::vector<std::uint64_t> out(codes.size(), 0);
        keyed.hash_many(views, out, avx2);
        for (std::size_t k = 0; k < codes.size(); ++k) {
            EXPECT_EQ(out[k], one_shot_hash(key_bytes, codes[k])) << k;
        }
    }
    const CodeKey code_key(counting_key());
    std::vector<std::uint64_t> out(codes.size(), 0);
    // CodeKey::hash_many picks its own path, and that path must agree with one-shot hashing as
    // well.
    code_key.hash_many(views, out);
    for (std::size_t k = 0; k < codes.size(); ++k) {
        EXPECT_EQ(out[k], one_shot_hash(counting_key(), codes[k])) << k;
    }
}

// A missing file reads as no key rather than an error; create_key_file writes the key as hex with
// one newline and mode 0600.
TEST(KeyFile, IsMadeForItsOwnerOnlyAndReadsBackTheSameKey) {
    TempDir dir;
    const std::string path = dir / "register.key";
    EXPECT_FALSE(read_key_file(path).has_value());
    const CodeKey made = create_key_file(path);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::read_file(path), made.hex() + "\n");
    const std::optional<CodeKey> read = read_key_file(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->hex(), made.hex());
    // A second maker finds the first one's key and keeps it.
    EXPECT_EQ(create_key_file(path).hex(), made.hex());
    EXPECT_EQ(testing::read_file(path), made.hex() + "\n");
}

// None of these is 64 hex digits; 63 zeros plus a newline is 64 bytes, so length alone cannot
// accept it.
TEST(KeyFile, AnythingButHexDigitsIsRefusedNamingTheFile) {
    const std::vector<std::string> contents = {"", "00", std::string(64, 'g'), std::string(66, '0'),
                                               std::string(63, '0') + "\n"};
    for (const std::string& content : contents) {
        TempDir dir;
        testing::write_file(dir / "register.key", content);
        // The file is set to owner-read only, so the refusal comes from the content and not from
        // the permission check tested below.
        std::filesystem::permissions(dir / "register.key", std::filesystem::perms::owner_read);
        try {
            read_key_file(dir / "register.key");
            ADD_FAILURE() << "accepted: " << content;
        } catch (const RegisterError& error) {
            EXPECT_EQ(error.kind(), RegisterError::Kind::Key);
            // The message must name the file's path and the required form so the user can find and
            // mend it.
            EXPECT_NE(std::string(error.what()).find(dir / "register.key"), std::string::npos);
            EXPECT_NE(std::string(error.what()).find("64 hex digits"), std::string::npos);
        }
    }
}

// As ssh does with a private key: a key others may read is refused, with the way to mend it.
TEST(KeyFile, AKeyOpenToGroupOrOthersIsRefusedWithTheFix) {
    struct Case {
        mode_t mode;
        bool refused;
    };
    // Any group or other bit is refused, including write-only 0620 and execute-only 0601, while
    // the owner-only modes 0600, 0400 and 0700 pass.
    const Case cases[] = {{0600, false}, {0400, false}, {0700, false}, {0640, true},
                          {0604, true},  {0644, true},  {0620, true},  {0601, true}};
    TempDir dir;
    const std::string path = dir / "register.key";
    const CodeKey made = create_key_file(path);
    // One key file is reused: each pass only changes its mode, and an accepted read must return
    // the key made above.
    for (const Case& c : cases) {
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        try {
            EXPECT_EQ(read_key_file(path)->hex(), made.hex());
            EXPECT_FALSE(c.refused) << std::oct << c.mode << " accepted";
        } catch (const RegisterError& error) {
            EXPECT_TRUE(c.refused) << std::oct << c.mode << ": " << error.what();
            EXPECT_EQ(error.kind(), RegisterError::Kind::Key);
            // The refusal must carry the chmod 600 command with the file's full path.
            EXPECT_NE(std::string(error.what()).find("chmod 600 " + path), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace marvanel::registry
