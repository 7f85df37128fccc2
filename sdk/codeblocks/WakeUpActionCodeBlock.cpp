/*
 * Takes the current storage private key out of an opened wake-up block before the block is read as
 * plain JSON, and reads the next storage public key from what remains.
 */
#include "qor/sdk/codeblocks/WakeUpActionCodeBlock.h"

#include "qor/platform/Base64.h"
#include "qor/platform/Digest.h"

namespace qor::inline v2 {

std::shared_ptr<WakeUpActionCodeBlock> WakeUpActionCodeBlock::create(const std::optional<platform::Json>& dictionary) {
  return make<WakeUpActionCodeBlock>(dictionary);
}

void WakeUpActionCodeBlock::initBody(const std::optional<platform::Json>& body) {
  // The private key is not read here; it arrives through `setTakenKey`.
  if (!body) return;
  pubStorageNext_ = platform::stringMember(*body, "pubStorageNext");
}

WakeUpActionCodeBlock::TakenKey WakeUpActionCodeBlock::takeStorageKey(platform::SecretJson& codeBlock) {
  constexpr const char* kKey = "prvStorageCurrent";
  // Each failed step returns an empty result and leaves the code block untouched: a non-object, no
  // text body, Base64 or JSON that does not decode, or a body without the key.
  if (!codeBlock.is_object()) return {};
  auto text = codeBlock.find("body");
  if (text == codeBlock.end() || !text->is_string()) return {};
  const auto& encoded = text->template get_ref<const platform::WipedString&>();
  auto decoded = platform::base64DecodeSecret(encoded);
  auto body = decoded ? platform::secretJSONObjectWithData(decoded->exposeSecret()) : std::nullopt;
  if (!body || !body->is_object() || !body->contains(kKey)) return {};
  // The hash covers the decoded bytes as received, so it is taken before the key is erased.
  TakenKey taken{platform::secretStringMember(*body, kKey),
                 platform::base64Encode(platform::sha256(decoded->exposeSecret().data(), decoded->size()))};
  body->erase(kKey);
  // The rest of the body (seed, next key) is read as plain JSON by the block; its text changes
  // only in the order of its members.
  auto rest = platform::secretDataWithJSONObject(*body);
  if (!rest) return {};
  const auto reencoded = platform::base64EncodeSecret(rest->exposeSecret());
  *text = platform::WipedString(reencoded.exposeSecretText());
  return taken;
}

}  // namespace qor
