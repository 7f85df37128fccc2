/*
 * Builds the header for requests sealed with a fresh AES key: the base header's members plus an
 * enrollment identifier. The identifier is read from storage or taken as given, depending on which
 * factory made the header.
 */
#include "qor/sdk/authorization/QOREnrollmentRequestHeader.h"

#include "qor/common/storage/QORCommonData.h"
#include "qor/sdk/internal/ExactCount.h"

namespace qor::inline v2 {

std::shared_ptr<QOREnrollmentRequestHeader> QOREnrollmentRequestHeader::create(std::optional<int64_t> type) {
  return std::shared_ptr<QOREnrollmentRequestHeader>(new QOREnrollmentRequestHeader(type, true, std::nullopt));
}

std::shared_ptr<QOREnrollmentRequestHeader> QOREnrollmentRequestHeader::create(
    std::optional<int64_t> type, std::optional<std::string> enrollmentId) {
  return std::shared_ptr<QOREnrollmentRequestHeader>(
      new QOREnrollmentRequestHeader(type, false, std::move(enrollmentId)));
}

std::optional<platform::SecretJson> QOREnrollmentRequestHeader::requestDictionary() const {
  platform::SecretJson dictionary = QORBaseRequestHeader::requestDictionary().value_or(platform::SecretJson::object());
  // A stored header reads the identifier when the dictionary is made, not when the header is
  // created. An absent identifier adds no member, so the count check below then fails.
  if (auto enrollmentId = stored_ ? QORCommonData::enrollmentId() : enrollmentId_) {
    dictionary["enrollmentId"] = *enrollmentId;
  }
  // The four members are type, IV, key and enrollment identifier. If the base dictionary is
  // nullopt, this starts from an empty object, so the count stays short and the result is nullopt.
  return internal::withExactCount(std::move(dictionary), 4);
}

}  // namespace qor
