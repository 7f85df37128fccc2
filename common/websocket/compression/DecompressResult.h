// What inflating one frame gives: the bytes, or the error that ends the message.
#pragma once

#include <variant>

#include "qor/common/websocket/WSError.h"
#include "qor/platform/Bytes.h"

namespace qor::inline v2 {

// The error carries a close code: 1007 for data that does not inflate, 1009 above the size cap.
using DecompressResult = std::variant<platform::Bytes, WSError>;

}  // namespace qor
