// The header of the requests sealed with a fresh AES key (wake-up, first handshake step, both
// enrollment steps): the base header's type, IV and key, plus an enrollment identifier: the stored
// one (the authorization's steps) or the one it is made with (an enrollment run's, not yet stored).
// Made for one request; used from one queue at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor/common/request/QORBaseRequestHeader.h"

namespace qor::inline v2 {

class QOREnrollmentRequestHeader : public QORBaseRequestHeader {
 public:
  // initWithType: the type, a new AES key and a new IV; the stored enrollment identifier.
  static std::shared_ptr<QOREnrollmentRequestHeader> create(std::optional<int64_t> type);
  // The same with the given enrollment identifier.
  static std::shared_ptr<QOREnrollmentRequestHeader> create(std::optional<int64_t> type,
                                                            std::optional<std::string> enrollmentId);

  // {"type", "nIV", "symmetricKeyQOR", "enrollmentId"}, or nullopt unless all four are there.
  std::optional<platform::SecretJson> requestDictionary() const override;

 protected:
  QOREnrollmentRequestHeader(std::optional<int64_t> type, bool stored, std::optional<std::string> enrollmentId)
      : QORBaseRequestHeader(type), stored_(stored), enrollmentId_(std::move(enrollmentId)) {}

 private:
  const bool stored_;  // read the stored identifier when the dictionary is made
  const std::optional<std::string> enrollmentId_;
};

}  // namespace qor
