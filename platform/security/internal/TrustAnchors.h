// A verification store with the system's anchors and the test anchors of TrustStore.
#pragma once

#include "qor/platform/security/internal/OpenSSLHandles.h"

namespace platform::inline qor_v2::detail {

X509StorePtr makeAnchorStore();

}  // namespace platform::detail
