/*
 * Tests AES-GCM sealing and opening through QORCryptUtilsSymmetric against fixed vectors, nil and
 * empty inputs, tampered data, wrong or unusable keys and IVs, and a Python peer running the
 * cryptography library. It also checks that random keys, IVs and nonces come out fresh and 16
 * bytes long, and how QORSecretKey keeps its bytes. Sealed output is the ciphertext followed by a
 * 16-byte tag: the empty message seals to exactly 16 bytes, and the tampering cases flip
 * ciphertext bytes at the front and the tag at the end. Every opened result passes through
 * qortest::plainBytes before it is compared with plain bytes.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "qor/common/crypto/QORCryptUtils.h"
#include "qor/common/crypto/QORCryptUtilsSymmetric.h"
#include "qor/platform/Random.h"
#include "tests/crypto/PythonPeer.h"
#include "tests/crypto/KeyBytes.h"

using platform::Bytes;
using platform::OptBytes;
using qor::QORCryptUtilsSymmetric;
using qor::QORSecretKey;
using cryptotest::hex;
using cryptotest::sequence;

namespace {

// Kind 0 is the kind that generateSecretKey and restoreKeyFromData are expected to produce further
// down, so keys built here match those.
std::shared_ptr<QORSecretKey> aesKey(Bytes bytes) { return QORSecretKey::create(std::move(bytes), 0); }

// Every case that does not vary the IV uses this one. It is 16 bytes rather than GCM's usual 12,
// like the IVs the system generates.
const Bytes kIV = sequence(16, 0x10);

// Computed with pyca/cryptography's AESGCM (key 00 01 02 ..., IV 10 11 ... 1f, no additional data).
TEST(AesGcm, MatchesVectorsOfAnIndependentImplementation) {
  // The key is sequence(keySize), so 16, 24 and 32 give AES-128, AES-192 and AES-256. The expected
  // sealed text is hex of the ciphertext and tag together.
  struct Case {
    size_t keySize;
    Bytes plain;
    const char* sealed;
  } cases[] = {
      {16, {}, "48e8c88eadb042bfce785187d01fbdd4"},
      {16, platform::bytesFromString("abc"), "a4fc941dd3a86f9e79e9ae540fd987b60a8a40"},
      {16, sequence(64),
       "c59ff5b579b7228fde11c989ad2221d8e5ec328c7913b1efb19f9d8d5f5e6dff03054924c53c5269c4acc6f457c127d5"
       "0456c74d481dfb23ba4e621d5832d0c498c595f563f805c7dba0c283cd505da6"},
      {16, platform::bytesFromString("The quick brown fox jumps over the lazy dog"),
       "91f692960cc74debbd38a1f0ce5841f7939258bf0773ca88daa6e8e0263153944b414b6b80630d6e88ea8bdd7500ac587b638b7ab8"
       "189779351c1a"},
      {24, platform::bytesFromString("abc"), "ec026fc7f79f24cc231e4e219317ff617cdadc"},
      {32, platform::bytesFromString("abc"), "eb385947118b48b4e9e6bfe2d8aa9301eb2eb7"},
  };
  // Each vector is checked both ways: sealing must reproduce the hex exactly, and opening that hex
  // must give back the plaintext.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.keySize << " bytes, plaintext " << c.plain.size() << " bytes");
    const auto key = aesKey(sequence(c.keySize));
    const OptBytes sealed = QORCryptUtilsSymmetric::encryptData(c.plain, key, kIV);
    // A failed seal ends the whole test, not just this case, because ASSERT returns from the test
    // body.
    ASSERT_TRUE(sealed);
    EXPECT_EQ(platform::hexString(*sealed), c.sealed);
    EXPECT_EQ(qortest::plainBytes(QORCryptUtilsSymmetric::decryptData(hex(c.sealed), key, kIV)), c.plain);
  }
}

// An absent input, whether plain or secret bytes, must be refused. Empty bytes are a real message:
// 0 plaintext bytes plus the 16-byte tag make 16 sealed bytes.
TEST(AesGcm, NilAndEmptyStayApart) {
  const auto key = aesKey(sequence(16));
  EXPECT_FALSE(QORCryptUtilsSymmetric::encryptData(OptBytes(), key, kIV));
  EXPECT_FALSE(QORCryptUtilsSymmetric::encryptData(platform::OptSecretBytes(), key, kIV));
  const OptBytes tagOnly = QORCryptUtilsSymmetric::encryptData(Bytes{}, key, kIV);
  ASSERT_TRUE(tagOnly);
  EXPECT_EQ(tagOnly->size(), 16u);
  const OptBytes opened = qortest::plainBytes(QORCryptUtilsSymmetric::decryptData(tagOnly, key, kIV));
  ASSERT_TRUE(opened) << "the bare tag of the empty message opens to empty bytes, not nil";
  EXPECT_TRUE(opened->empty());
  // With no data at all there is nothing to open, unlike the bare tag above.
  EXPECT_FALSE(QORCryptUtilsSymmetric::decryptData(std::nullopt, key, kIV));
}

// The data is a 40-byte plaintext sealed to 56 bytes. Ciphertext occupies indexes 0 to 39 and the
// tag 40 to 55, so each case changes one of those parts, the length, the key or the IV.
TEST(AesGcm, OpeningRefusesAnythingButTheSealedBytesUnderTheirKeyAndIV) {
  const auto key = aesKey(sequence(16));
  const Bytes plain = sequence(40);
  // value() throws if sealing failed, which fails the test before any case runs.
  const Bytes sealed = QORCryptUtilsSymmetric::encryptData(plain, key, kIV).value();
  // Each call flips bits in its own copy, so one case never sees another case's tampering.
  auto flipped = [&](size_t index, uint8_t mask) {
    Bytes b = sealed;
    b[index] ^= mask;
    return b;
  };
  struct Case {
    const char* name;
    OptBytes data;
    std::shared_ptr<QORSecretKey> key;
    OptBytes iv;
  } cases[] = {
      {"first ciphertext bit flipped", flipped(0, 0x01), key, kIV},
      {"last ciphertext bit flipped", flipped(plain.size() - 1, 0x80), key, kIV},
      {"tag bit flipped", flipped(sealed.size() - 1, 0x01), key, kIV},
      {"another IV", sealed, key, sequence(16, 0x11)},
      {"the IV cut to 12 bytes", sealed, key, sequence(12, 0x10)},
      {"another key", sealed, aesKey(sequence(16, 1)), kIV},
      {"one byte cut off", Bytes(sealed.begin(), sealed.end() - 1), key, kIV},
      {"one byte appended", [&] { Bytes b = sealed; b.push_back(0); return b; }(), key, kIV},
      {"shorter than the tag", Bytes(sealed.begin(), sealed.begin() + 15), key, kIV},
      {"empty", Bytes{}, key, kIV},
      {"no IV", sealed, key, std::nullopt},
      {"no key", sealed, nullptr, kIV},
      {"a key without bytes", sealed, QORSecretKey::create(std::nullopt, 0), kIV},
  };
  // Every changed input must open to nothing at all, not to altered plaintext.
  for (const auto& c : cases) {
    EXPECT_FALSE(qortest::plainBytes(QORCryptUtilsSymmetric::decryptData(c.data, c.key, c.iv))) << c.name;
  }
  // The untouched bytes, key and IV still open. This shows the refusals above come from the
  // changes, not from a bad setup.
  EXPECT_EQ(qortest::plainBytes(QORCryptUtilsSymmetric::decryptData(sealed, key, kIV)), plain);
}

// Only 16-, 24- and 32-byte keys are usable. 15, 17 and 33 bytes fall just beside them, and a key,
// an IV or their bytes may be missing.
TEST(AesGcm, SealingRefusesUnusableKeysAndIVs) {
  const Bytes plain = sequence(5);
  struct Case {
    const char* name;
    std::shared_ptr<QORSecretKey> key;
    OptBytes iv;
  } cases[] = {
      {"no key", nullptr, kIV},
      {"a key without bytes", QORSecretKey::create(std::nullopt, 0), kIV},
      {"an empty key", aesKey({}), kIV},
      {"a 15-byte key", aesKey(sequence(15)), kIV},
      {"a 17-byte key", aesKey(sequence(17)), kIV},
      {"a 33-byte key", aesKey(sequence(33)), kIV},
      {"no IV", aesKey(sequence(16)), std::nullopt},
      {"an empty IV", aesKey(sequence(16)), Bytes{}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(QORCryptUtilsSymmetric::encryptData(plain, c.key, c.iv)) << c.name;
    // 32 zero bytes are long enough to hold a tag, so a refusal here comes from the key or the IV
    // rather than from the data's length.
    EXPECT_FALSE(QORCryptUtilsSymmetric::decryptData(Bytes(32, 0), c.key, c.iv)) << c.name;
  }
}

// Random keys, IVs and messages: what we seal opens there and what they seal opens here.
TEST(AesGcm, InteroperatesWithAnIndependentImplementation) {
  // For each input line of key, IV, our sealing and plaintext, the peer opens ours and prints "ok"
  // or "mismatch". It then prints its own sealing of the same plaintext under the same key and IV.
  const char* script = R"(
import sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
for line in sys.stdin:
    key, iv, ours, plain = [bytes.fromhex(f) if f != '-' else b'' for f in line.split()]
    opened = AESGCM(key).decrypt(iv, ours, None)
    print(('ok' if opened == plain else 'mismatch') + ' ' + AESGCM(key).encrypt(iv, plain, None).hex())
)";
  struct Case {
    std::shared_ptr<QORSecretKey> key;
    Bytes iv, plain, ours;
  };
  std::vector<Case> cases;
  std::ostringstream input;
  // An empty field is written as "-" because split() drops empty fields, which would shift the
  // columns of a zero-length plaintext.
  auto field = [](const Bytes& b) { return b.empty() ? std::string("-") : platform::hexString(b); };
  // 3 key sizes times 6 plaintext sizes make 18 cases. The sizes cover empty, one byte, each side
  // of a 16-byte block, and a long message.
  for (size_t keySize : {16, 24, 32}) {
    for (size_t plainSize : {0, 1, 15, 16, 17, 1000}) {
      // Mostly the system's 16-byte IVs, and the usual 12-byte ones once per key size.
      const size_t ivSize = plainSize == 17 ? 12 : 16;
      Case c{aesKey(platform::secureRandomBytes(keySize).value()), platform::secureRandomBytes(ivSize).value(),
             platform::secureRandomBytes(plainSize).value(), {}};
      c.ours = QORCryptUtilsSymmetric::encryptData(c.plain, c.key, c.iv).value();
      input << field(*qortest::keyBytes(c.key)) << ' ' << field(c.iv) << ' ' << field(c.ours) << ' ' << field(c.plain) << '\n';
      cases.push_back(std::move(c));
    }
  }
  const auto lines = cryptotest::runPeer(script, input.str());
  // Replies are matched to cases by position, so a missing or extra line would pair every later
  // check wrongly.
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(testing::Message() << "key " << c.key->keySize() << " bytes, plaintext " << c.plain.size());
    EXPECT_EQ(lines[i].substr(0, 3), "ok ") << "ours does not open there";
    // After the three characters "ok ", the rest of the line is the peer's sealing in hex, and it
    // must open here to the same plaintext.
    EXPECT_EQ(qortest::plainBytes(QORCryptUtilsSymmetric::decryptData(hex(lines[i].substr(3).c_str()), c.key, c.iv)), c.plain)
        << "theirs does not open here";
  }
}

// Four rounds give 12 values, and all of them must be 16 bytes long and differ from one another.
TEST(RandomMaterial, KeysIVsAndNoncesAreFreshSixteenByteValues) {
  std::set<Bytes> seen;
  for (int i = 0; i < 4; ++i) {
    const auto key = QORCryptUtilsSymmetric::generateSecretKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->type(), 0);
    const OptBytes iv = QORCryptUtilsSymmetric::generateIV();
    const OptBytes nonce = qor::QORCryptUtils::generateNonce();
    ASSERT_TRUE(qortest::keyBytes(key) && iv && nonce);
    for (const Bytes& value : {*qortest::keyBytes(key), *iv, *nonce}) {
      EXPECT_EQ(value.size(), 16u);
      // insert reports false in .second when the value is already in the set.
      EXPECT_TRUE(seen.insert(value).second) << "a random value came twice";
    }
  }
}

// Kept bytes and a kind are reported back unchanged. Empty bytes stay present but empty, while
// missing bytes stay missing, and both give keySize 0.
TEST(SecretKey, KeepsItsBytesAndKind) {
  const auto restored = QORCryptUtilsSymmetric::restoreKeyFromData(sequence(16));
  EXPECT_EQ(restored->type(), 0);
  EXPECT_EQ(qortest::keyBytes(restored), sequence(16));
  EXPECT_EQ(restored->keySize(), 16u);
  const auto empty = QORSecretKey::create(Bytes{}, 1);
  ASSERT_TRUE(qortest::keyBytes(empty));
  EXPECT_EQ(empty->keySize(), 0u);
  const auto none = QORSecretKey::create(std::nullopt, 2);
  EXPECT_FALSE(qortest::keyBytes(none));
  EXPECT_EQ(none->keySize(), 0u);
  EXPECT_EQ(none->type(), 2);
}

}  // namespace
