// The key store against an independent implementation of the same sealing (pyca/cryptography):
// what we seal opens there, and what it seals opens here.
#include <gtest/gtest.h>

#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/keystore/SensitiveDataManager.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/platform/Base64.h"
#include "qor/platform/Random.h"
#include "tests/keychain/KeychainTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/crypto/KeyBytes.h"

using namespace qor;
using platform::Json;

namespace {

using KeyStoreInteropTest = qortest::InMemoryKeychainTest;

// The Python side of the first test reads the three base64 members from standard input and
// decrypts the session JSON with the DER storage private key using PKCS#1 v1.5. It asserts a
// 16-byte key and a 16-byte IV, then AES-GCM decrypts the record with no associated data and
// prints it re-serialized.
constexpr const char* kOpenScript = R"(
import base64, json, sys
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.serialization import load_der_private_key
given = json.load(sys.stdin)
storage = load_der_private_key(base64.b64decode(given["prvStorage"]), None)
session = json.loads(storage.decrypt(base64.b64decode(given["skSessionEncrypted"]), padding.PKCS1v15()))
key, iv = base64.b64decode(session["skStorage"]), base64.b64decode(session["nIV"])
assert len(key) == 16 and len(iv) == 16
record = AESGCM(key).decrypt(iv, base64.b64decode(given["sensitiveDataEncrypted"]), None)
print(json.dumps(json.loads(record)))
)";

// The Python side of the second test makes a fresh 2048-bit RSA storage key, random record members
// and a random 16-byte key and IV, and seals them the same way. It prints the PKCS#8 DER private
// key, both sealed items and the plain record, so the C++ side can open and compare.
constexpr const char* kSealScript = R"(
import base64, json, os
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
b64 = lambda b: base64.b64encode(b).decode()
storage = rsa.generate_private_key(public_exponent=65537, key_size=2048)
record = {"prvClient": b64(os.urandom(1190)), "pubSps": b64(os.urandom(294))}
key, iv = os.urandom(16), os.urandom(16)
session = json.dumps({"skStorage": b64(key), "nIV": b64(iv)}).encode()
print(json.dumps({
    "prvStorage": b64(storage.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                                            serialization.NoEncryption())),
    "skSessionEncrypted": b64(storage.public_key().encrypt(session, padding.PKCS1v15())),
    "sensitiveDataEncrypted": b64(AESGCM(key).encrypt(iv, json.dumps(record).encode(), None)),
    "record": record}))
)";

TEST_F(KeyStoreInteropTest, WhatWeSealOpensInAnIndependentImplementation) {
  auto storage = QORCryptUtilsAsymmetric::generateKeyPair();
  ASSERT_NE(storage, nullptr);
  // The record's keys are random bytes; only their bytes travel, so any length round-trips.
  auto record = SensitiveData::create(
      QORCryptUtilsAsymmetric::restoreSecretKeyFromData(platform::secureRandomBytes(1217)),
      QORCryptUtilsAsymmetric::restoreSecretKeyFromData(platform::secureRandomBytes(294)), std::nullopt);
  // The sealing lands in the two QORCommonData items that the next statement reads back for the
  // script.
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(record, storage->publicKey()));

  Json given = {{"prvStorage", platform::base64Encode(*qortest::keyBytes(storage->privateKey()))},
                {"skSessionEncrypted", platform::base64Encode(*QORCommonData::skSessionEncrypted())},
                {"sensitiveDataEncrypted", platform::base64Encode(*QORCommonData::sensitiveDataEncrypted())}};
  // The JSON goes to the script on standard input; a Python failure shows up as a nonzero exit
  // with its traceback in result.err.
  auto result = qortest::runPython(kOpenScript, {}, given.dump());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto opened = platform::JSONObjectWithString(result.out);
  ASSERT_TRUE(opened) << result.out;
  // The script prints what it decrypted, so this compares the decrypted record with the record's
  // own dictionary form.
  EXPECT_EQ(*opened, record->dictionary());
}

TEST_F(KeyStoreInteropTest, WhatAnIndependentImplementationSealsOpensHere) {
  auto result = qortest::runPython(kSealScript);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto sealed = platform::JSONObjectWithString(result.out);
  ASSERT_TRUE(sealed) << result.out;
  // Each sealed member is base64 text; decode turns it into the raw item bytes the store holds.
  auto decode = [&](const char* member) { return platform::base64Decode((*sealed)[member].get<std::string>()); };
  // Writing both items directly puts the foreign sealing exactly where
  // getSensitiveDataWithPrvStorage reads.
  ASSERT_TRUE(QORCommonData::setSkSessionEncrypted(decode("skSessionEncrypted")));
  ASSERT_TRUE(QORCommonData::setSensitiveDataEncrypted(decode("sensitiveDataEncrypted")));

  auto prvStorage =
      QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String((*sealed)["prvStorage"].get<std::string>());
  auto opened = SensitiveDataManager::getSensitiveDataWithPrvStorage(prvStorage);
  const Json& record = (*sealed)["record"];
  // Both sides being nullopt would also pass this check, which the has_value check below rules
  // out.
  EXPECT_EQ(qortest::keyBytes(opened->prvClient()), platform::base64Decode(record["prvClient"].get<std::string>()));
  EXPECT_EQ(qortest::keyBytes(opened->pubSps()), platform::base64Decode(record["pubSps"].get<std::string>()));
  EXPECT_TRUE(qortest::keyBytes(opened->prvClient()).has_value());
  // The Python record has no appInstanceId member, so it reads back as absent.
  EXPECT_EQ(opened->appInstanceId(), std::nullopt);
}

}  // namespace
