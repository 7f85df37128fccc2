/*
 * Wraps Crypto++ for RSA PKCS #1 v1.5 sealing and opening, RSA and brainpoolP256r1 key generation,
 * and ECDH agreement. The library work of each operation runs inside internal::guardCrypto, and
 * internal helpers turn a QORSecretKey's bytes into library keys. Missing keys or data are turned
 * away before any library work starts. Generated keys leave in a QORKeyPair as DER, except the EC
 * private key: it stays a raw scalar, and the agreement reads it back in that form.
 */
#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"

#include <cryptopp/eccrypto.h>
#include <cryptopp/filters.h>
#include <cryptopp/oids.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>

#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/crypto/internal/CryptoGuard.h"
#include "qor/common/crypto/internal/LibraryKeys.h"
#include "qor/common/crypto/internal/PlatformRandom.h"

namespace qor::inline v2 {
namespace {

using CryptoPP::ECP;
using internal::bytesOrDummy;
using internal::loadKey;
using EcGroup = CryptoPP::DL_GroupParameters_EC<ECP>;
using EcdhDomain = CryptoPP::ECDH<ECP>::Domain;

// A 2048-bit modulus makes every block 256 bytes, so seal takes at most 256 - 11 = 245 plaintext
// bytes.
constexpr unsigned kRsaModulusBits = 2048;
// The length of a brainpoolP256r1 scalar, and the number of leading private-key bytes read as the
// exponent.
constexpr size_t kEcPrivateKeySize = 32;
// Only this many leading bytes of the agreed value become the shared key.
constexpr size_t kSharedSecretSize = 16;

// Drains the queue completely into secret storage, so the result is exactly the DER that a key's
// Save wrote.
platform::SecretBytes bytesFromByteQueue(CryptoPP::ByteQueue& queue) {
  platform::SecretBytes out(static_cast<size_t>(queue.MaxRetrievable()));
  queue.Get(out.exposeSecretMutable().data(), out.size());
  return out;
}

// brainpoolP256r1 with points uncompressed and the curve named by its OID inside keys.
EcGroup brainpoolGroup() {
  EcGroup group(CryptoPP::ASN1::brainpoolP256r1());
  group.SetPointCompression(false);
  group.SetEncodeAsOID(true);
  return group;
}

// A null pointer and a key without data are both treated as no key.
bool hasData(const std::shared_ptr<QORSecretKey>& key) { return key && key->hasData(); }

// One block under the public key; nil data seals the empty message.
platform::OptBytes seal(std::optional<std::span<const uint8_t>> data, const std::shared_ptr<QORSecretKey>& publicKey) {
  if (!hasData(publicKey)) return std::nullopt;
  return internal::guardCrypto([&]() -> platform::OptBytes {
    const auto key = internal::rsaPublicKeyOf(*publicKey);
    if (!key) return std::nullopt;
    const CryptoPP::RSAES_PKCS1v15_Encryptor& encryptor = key->encryptor;
    // A nil message becomes an empty span, so it seals exactly like an empty plaintext instead of
    // giving nil.
    const std::span<const uint8_t> plain = data.value_or(std::span<const uint8_t>());
    // With a 2048-bit key, a 245-byte message is sealed and a 246-byte message gives nil.
    if (plain.size() > encryptor.FixedMaxPlaintextLength()) return std::nullopt;
    internal::PlatformRandom rng;
    // The output is always one modulus-long block, for example 256 bytes under the generated keys.
    platform::Bytes out(encryptor.FixedCiphertextLength());
    encryptor.Encrypt(rng, bytesOrDummy(plain), plain.size(), out.data());
    return out;
  });
}

}  // namespace

platform::OptBytes QORCryptUtilsAsymmetric::encryptData(const platform::OptBytes& data,
                                                        const std::shared_ptr<QORSecretKey>& publicKey) {
  // Nil data is passed on as no span, which seal encrypts as the empty message.
  if (!data) return seal(std::nullopt, publicKey);
  return seal(std::span<const uint8_t>(*data), publicKey);
}

platform::OptBytes QORCryptUtilsAsymmetric::encryptData(const platform::OptSecretBytes& data,
                                                        const std::shared_ptr<QORSecretKey>& publicKey) {
  if (!data) return seal(std::nullopt, publicKey);
  return seal(data->exposeSecret(), publicKey);
}


platform::OptSecretBytes QORCryptUtilsAsymmetric::decryptData(const platform::OptBytes& data,
                                                              const std::shared_ptr<QORSecretKey>& privateKey) {
  // A nil ciphertext and a missing private key both give nil before the key is loaded.
  if (!data || !hasData(privateKey)) return std::nullopt;
  return internal::guardCrypto([&]() -> platform::OptSecretBytes {
    // The same random source serves the key load, the decryption and the inverse computed below.
    internal::PlatformRandom rng;
    const auto key = internal::rsaPrivateKeyOf(*privateKey, rng);
    if (!key) return std::nullopt;
    const CryptoPP::RSAES_PKCS1v15_Decryptor& decryptor = key->decryptor;
    // A block of any other length, even one byte short, is refused here instead of being handed to
    // the library.
    if (data->size() != decryptor.FixedCiphertextLength()) return std::nullopt;
    // Sized for the longest message the key allows. For example, a 16-byte key sealed under a
    // 2048-bit key decodes into a 245-byte buffer that is then cut to 16.
    platform::SecretBytes out(decryptor.FixedMaxPlaintextLength());
    const CryptoPP::DecodingResult result =
        decryptor.Decrypt(rng, data->data(), data->size(), out.exposeSecretMutable().data());
    // On bad padding, whatever was partly written stays in secret storage and is dropped with it.
    if (!result.isValidCoding) return std::nullopt;
    // The library reads a block without the zero byte after its padding as the empty message;
    // RFC 8017 (7.2.2) refuses it. An empty message is valid only with that zero byte as the
    // block's last byte.
    if (result.messageLength == 0 &&
        decryptor.GetKey().CalculateInverse(rng, CryptoPP::Integer(data->data(), data->size())).GetByte(0) != 0) {
      return std::nullopt;
    }
    out.resize(result.messageLength);
    return out;
  });
}

// The public key is derived from the freshly generated private key, so the two halves always
// match.
std::shared_ptr<QORKeyPair> QORCryptUtilsAsymmetric::generateKeyPair() {
  return internal::guardCrypto([&]() -> std::shared_ptr<QORKeyPair> {
    internal::PlatformRandom rng;
    CryptoPP::RSA::PrivateKey privateKey;
    privateKey.GenerateRandomWithKeySize(rng, kRsaModulusBits);  // the library's default exponent, 17
    CryptoPP::RSA::PublicKey publicKey(privateKey);
    CryptoPP::ByteQueue privateDer, publicDer;
    privateKey.Save(privateDer);
    publicKey.Save(publicDer);
    return QORKeyPair::create(bytesFromByteQueue(publicDer), bytesFromByteQueue(privateDer));
  });
}

// The ECDH domain yields only a bare encoded point, so the point is decoded and saved as a DER
// public key. The private half stays the raw scalar.
std::shared_ptr<QORKeyPair> QORCryptUtilsAsymmetric::generateKeyPairDh() {
  return internal::guardCrypto([&]() -> std::shared_ptr<QORKeyPair> {
    internal::PlatformRandom rng;
    const EcGroup group = brainpoolGroup();
    EcdhDomain domain(group);
    // Sized by the domain: a 32-byte scalar and a 65-byte uncompressed point for this group.
    CryptoPP::SecByteBlock privateKey(domain.PrivateKeyLength());
    CryptoPP::SecByteBlock publicPoint(domain.PublicKeyLength());
    domain.GenerateKeyPair(rng, privateKey, publicPoint);

    ECP::Point point;
    // A point that does not decode back into coordinates gives nil instead of a pair.
    if (!group.GetCurve().DecodePoint(point, publicPoint, publicPoint.size())) return nullptr;
    CryptoPP::DL_PublicKey_EC<ECP> publicKey;
    publicKey.Initialize(group, point);
    CryptoPP::ByteQueue publicDer;
    publicKey.Save(publicDer);
    return QORKeyPair::create(bytesFromByteQueue(publicDer),
                              platform::SecretBytes::copyOf(std::span<const uint8_t>(privateKey.begin(), privateKey.size())));
  });
}

std::shared_ptr<QORSecretKey> QORCryptUtilsAsymmetric::generateSharedSecretWithPrivateKey(
    const std::shared_ptr<QORSecretKey>& privateKey, const std::shared_ptr<QORSecretKey>& publicKey) {
  // A private key shorter than 32 bytes is refused up front, so reading 32 bytes below never runs
  // past its end.
  if (!hasData(privateKey) || privateKey->keySize() < kEcPrivateKeySize || !hasData(publicKey)) return nullptr;
  return internal::guardCrypto([&]() -> std::shared_ptr<QORSecretKey> {
    const EcGroup group = brainpoolGroup();
    EcdhDomain domain(group);

    CryptoPP::DL_PublicKey_EC<ECP> peer;
    // The peer bytes are loaded as a DER public key carrying its own curve parameters, which are
    // compared with ours next.
    loadKey(peer, *publicKey->exposeSecret());
    // A key of another curve would otherwise be read as a point of ours.
    if (!(peer.GetGroupParameters() == group)) {
      QORCryptUtils::logCryptoPPException("EC public key is not on brainpoolP256r1");
      return nullptr;
    }
    // The peer's point is encoded again in our group's form, so Agree receives bytes of the length
    // and layout it expects.
    CryptoPP::SecByteBlock peerPoint(group.GetEncodedElementSize(true));
    group.EncodeElement(true, peer.GetPublicElement(), peerPoint);

    // A scalar of 0 (or a multiple of the order) would agree on the point at infinity, whatever
    // the peer sent.
    const uint8_t* scalar = privateKey->exposeSecret()->data();
    // The scalar is read as a big-endian integer. For example, 32 zero bytes give 0 and are
    // refused.
    const CryptoPP::Integer exponent(scalar, kEcPrivateKeySize);
    if (exponent.IsZero() || exponent >= group.GetSubgroupOrder()) {
      QORCryptUtils::logCryptoPPException("EC private key out of range");
      return nullptr;
    }

    CryptoPP::SecByteBlock agreed(domain.AgreedValueLength());
    // With validation on, the library checks the peer point itself. A refusal is reported to the
    // observer and gives nil.
    if (!domain.Agree(agreed, scalar, peerPoint, /*validateOtherPublicKey=*/true)) {
      QORCryptUtils::logCryptoPPException("EC public key validation failed");
      return nullptr;
    }
    // Only the first 16 of the agreed value's 32 bytes are kept, as a type-0 key (the type
    // generateSecretKey also gives).
    return QORSecretKey::adopt(platform::SecretBytes::copyOf(std::span<const uint8_t>(agreed.begin(), kSharedSecretSize)), 0);
  });
}

// The decoded bytes arrive as plain data, so the key is made with create. The secret overload
// below adopts its decoded secret instead.
std::shared_ptr<QORSecretKey> QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(
    const std::optional<std::string>& text) {
  return QORSecretKey::create(QORCryptUtilsB64::decodeString(text), 1);
}

std::shared_ptr<QORSecretKey> QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64(const platform::OptSecretBytes& text) {
  return QORSecretKey::adopt(QORCryptUtilsB64::decodeSecret(text), 1);
}

// The bytes are not checked to form a key. Bad bytes show up only when the key is used, as nil
// from seal or open.
std::shared_ptr<QORSecretKey> QORCryptUtilsAsymmetric::restoreSecretKeyFromData(platform::OptBytes data) {
  return QORSecretKey::create(std::move(data), 1);
}

}  // namespace qor
