/*
 * Computes MD5 through the platform digest; nil input is hashed as zero bytes.
 */
#include "qor/common/crypto/QORCryptUtilsMD5.h"

#include "qor/platform/Digest.h"

namespace qor::inline v2 {

platform::Bytes QORCryptUtilsMD5::encode(const platform::OptBytes& data) {
  return data ? platform::md5(*data) : platform::md5(platform::Bytes{});
}

}  // namespace qor
