/*
 * Each keychain operation builds a platform query from the service, account and synchronization
 * mode, calls the shared platform keychain, and turns its status into a boolean through finish.
 * save and fetch need a service and an account, and save also needs the secret. When one is
 * missing, the call fails with ZIBKeychainErrorBadArguments without touching the keychain. save
 * reads the process-wide accessibility from ZIBKeychain, then adds a missing item or updates an
 * existing one.
 */
#include "qor/common/keychain/ZIBKeychainQuery.h"

#include "qor/common/keychain/ZIBKeychain.h"
#include "qor/common/keychain/internal/ZIBKeychainErrorTexts.h"
#include "qor/platform/Utf16.h"

namespace qor::inline v2 {
namespace {

using platform::OSStatus;

// Every outcome, including the wrapper's own -1001, goes through here; the error is written only
// when the caller passed a pointer, and success leaves it untouched.
bool finish(OSStatus status, std::optional<platform::Error>* error) {
  if (status == platform::errSecSuccess) return true;
  if (error) *error = ZIBKeychainQuery::errorWithCode(status);
  return false;
}

double secondsSince1970(platform::WallTime time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

platform::Json attributeDictionary(const platform::KeychainAttributes& a) {
  platform::Json d = {{kZIBKeychainWhereKey, a.service},
                      {kZIBKeychainAccountKey, a.account},
                      {"sync", a.synchronizable},
                      {kZIBKeychainCreatedAtKey, secondsSince1970(a.creationDate)},
                      {kZIBKeychainLastModifiedKey, secondsSince1970(a.modificationDate)}};
  if (a.label) d[kZIBKeychainLabelKey] = *a.label;
  // Label and accessibility appear only when the item has them, so a dictionary may lack those
  // keys.
  if (a.accessibility) d["pdmn"] = *a.accessibility;
  return d;
}

}  // namespace

std::optional<std::string> ZIBKeychainQuery::passwordFromData(const platform::OptBytes& data) {
  if (!data) return std::nullopt;
  return passwordFromBytes(*data);
}

std::optional<std::string> ZIBKeychainQuery::passwordFromBytes(std::span<const uint8_t> data) {
  // An empty buffer reads as no password, not as an empty string.
  if (data.empty()) return std::nullopt;
  std::string text = platform::stringFromBytes(data);
  if (!platform::isValidUtf8(text)) return std::nullopt;
  return text;
}

void ZIBKeychainQuery::setPassword(const std::optional<std::string>& password) {
  passwordData_ = password ? platform::OptBytes(platform::bytesFromString(*password)) : std::nullopt;
}

std::optional<platform::Json> ZIBKeychainQuery::passwordObject() const {
  if (!passwordData_ || passwordData_->empty()) return std::nullopt;
  // Parsing without exceptions yields a discarded value on bad input instead of throwing.
  auto value = platform::Json::parse(passwordData_->begin(), passwordData_->end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

void ZIBKeychainQuery::setPasswordObject(const std::optional<platform::Json>& object) {
  // Cleared first, so a nullopt object or a dump that throws leaves no secret.
  passwordData_ = std::nullopt;
  if (!object) return;
  try {
    passwordData_ = platform::bytesFromString(object->dump());
  } catch (const platform::Json::exception&) {
    // invalid UTF-8 in a text: nothing to store
  }
}

platform::KeychainQuery ZIBKeychainQuery::query() const {
  platform::KeychainQuery q;
  q.service = service_;
  q.account = account_;
  switch (synchronizationMode_) {
    case ZIBKeychainQuerySynchronizationMode::Any:
      q.synchronizable = platform::KeychainSynchronizable::Any;
      break;
    case ZIBKeychainQuerySynchronizationMode::No:
      q.synchronizable = platform::KeychainSynchronizable::No;
      break;
    case ZIBKeychainQuerySynchronizationMode::Yes:
      q.synchronizable = platform::KeychainSynchronizable::Yes;
      break;
  }
  return q;
}

bool ZIBKeychainQuery::save(std::optional<platform::Error>* error) {
  if (!service_ || !account_ || !passwordData_) return finish(ZIBKeychainErrorBadArguments, error);
  auto keychain = platform::Keychain::shared();
  // Read once, so the add and the fallback update store the same accessibility.
  auto accessibility = ZIBKeychain::accessibilityType();
  auto update = [&] { return keychain->update(query(), {*passwordData_, accessibility}); };
  // Any status other than not-found or success, such as a refused look-up, is returned unchanged
  // as the result.
  OSStatus status = keychain->find(query());
  if (status == platform::errSecItemNotFound) {
    // Mode Any adds an item that is not synchronizable.
    platform::KeychainItem item{
        *service_, *account_,     synchronizationMode_ == ZIBKeychainQuerySynchronizationMode::Yes,
        label_,    accessibility, *passwordData_};
    status = keychain->add(item);
    // Another thread or process added it since the look-up: the save becomes an update.
    if (status == platform::errSecDuplicateItem) status = update();
  } else if (status == platform::errSecSuccess) {
    status = update();
  }
  return finish(status, error);
}

bool ZIBKeychainQuery::fetch(std::optional<platform::Error>* error) {
  if (!service_ || !account_) return finish(ZIBKeychainErrorBadArguments, error);
  platform::Bytes data;
  OSStatus status = platform::Keychain::shared()->copyData(query(), data);
  // On failure the previous passwordData is kept.
  if (status == platform::errSecSuccess) passwordData_ = std::move(data);
  return finish(status, error);
}

bool ZIBKeychainQuery::deleteItem(std::optional<platform::Error>* error) {
  if (!service_ || !account_) return finish(ZIBKeychainErrorBadArguments, error);
  return finish(platform::Keychain::shared()->remove(query()), error);
}

std::optional<platform::Json> ZIBKeychainQuery::fetchAll(std::optional<platform::Error>* error) {
  platform::KeychainQuery q = query();
  // Besides service, account and mode, the listing is filtered by the accessibility currently set
  // in ZIBKeychain.
  q.accessibility = ZIBKeychain::accessibilityType();
  std::vector<platform::KeychainAttributes> found;
  if (!finish(platform::Keychain::shared()->copyAttributes(q, found), error)) return std::nullopt;
  platform::Json list = platform::Json::array();
  for (const auto& attributes : found) list.push_back(attributeDictionary(attributes));
  return list;
}

std::optional<platform::Error> ZIBKeychainQuery::errorWithCode(OSStatus status) {
  if (status == platform::errSecSuccess) return std::nullopt;
  const char* key = keychain::textKeyForStatus(status);
  // For example, errSecItemNotFound gives that key and the text about a missing item, while an
  // unlisted status keeps its own number as the code and gets the default text.
  std::string description = keychain::textForKey(key).value_or(key);
  return platform::Error::make(kZIBKeychainErrorDomain, status, {{platform::kLocalizedDescriptionKey, description}});
}

}  // namespace qor
