/*
 * Forwards each keychain call to a fresh ZIBKeychainQuery built from the service and account. It
 * also keeps the accessibility value that saves and listings read, in one mutex-guarded
 * process-wide record.
 */
#include "qor/common/keychain/ZIBKeychain.h"

#include <mutex>

namespace qor::inline v2 {
namespace {

struct Accessibility {
  std::mutex mutex;
  std::optional<std::string> value;
};

Accessibility& accessibility() {
  // Never destroyed, so a call made during static teardown still finds the record and its mutex.
  static auto* state = new Accessibility;  // process-wide, never destroyed
  return *state;
}

// Only service and account are set; the label stays unset and the synchronization mode stays Any.
ZIBKeychainQuery queryFor(const std::optional<std::string>& service, const std::optional<std::string>& account) {
  ZIBKeychainQuery query;
  query.setService(service);
  query.setAccount(account);
  return query;
}

}  // namespace

ZIBKeychain::OptString ZIBKeychain::passwordForService(const OptString& service, const OptString& account,
                                                       ErrorOut error) {
  auto query = queryFor(service, account);
  // A failed fetch returns nullopt with the error filled by the query; a fetched secret that is
  // empty or not UTF-8 also gives nullopt.
  if (!query.fetch(error)) return std::nullopt;
  return query.password();
}

platform::OptBytes ZIBKeychain::passwordDataForService(const OptString& service, const OptString& account,
                                                       ErrorOut error) {
  auto query = queryFor(service, account);
  if (!query.fetch(error)) return std::nullopt;
  return query.passwordData();
}

bool ZIBKeychain::setPassword(const OptString& password, const OptString& service, const OptString& account,
                              ErrorOut error) {
  auto query = queryFor(service, account);
  query.setPassword(password);
  return query.save(error);
}

bool ZIBKeychain::setPasswordData(const platform::OptBytes& password, const OptString& service,
                                  const OptString& account, ErrorOut error) {
  auto query = queryFor(service, account);
  query.setPasswordData(password);
  return query.save(error);
}

bool ZIBKeychain::deletePasswordForService(const OptString& service, const OptString& account, ErrorOut error) {
  return queryFor(service, account).deleteItem(error);
}

std::optional<platform::Json> ZIBKeychain::allAccounts(ErrorOut error) {
  // Both listings run through one path; allAccounts just leaves the service out.
  return accountsForService(std::nullopt, error);
}

std::optional<platform::Json> ZIBKeychain::accountsForService(const OptString& service, ErrorOut error) {
  return queryFor(service, std::nullopt).fetchAll(error);
}

ZIBKeychain::OptString ZIBKeychain::accessibilityType() {
  auto& state = accessibility();
  std::lock_guard lock(state.mutex);
  // Returns a copy taken under the lock, so a concurrent set cannot tear it.
  return state.value;
}

void ZIBKeychain::setAccessibilityType(OptString value) {
  auto& state = accessibility();
  std::lock_guard lock(state.mutex);
  state.value = std::move(value);
}

}  // namespace qor
