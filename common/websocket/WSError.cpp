/*
 * Turns a WSError into a platform error object, with its family written out as readable text.
 */
#include "qor/common/websocket/WSError.h"

namespace qor::inline v2 {

const char* errorTypeName(ErrorType type) {
  switch (type) {
    case ErrorType::compressionError: return "compressionError";
    case ErrorType::securityError: return "securityError";
    case ErrorType::protocolError: return "protocolError";
    case ErrorType::serverError: return "serverError";
  }
  // Reached only by a value outside the four enumerators, such as one cast from an integer.
  return "unknown";
}

platform::Error WSError::bridged() const {
  // The code is fixed at 1. The close code travels in the user info under "code", and the message
  // also serves as the localized description.
  return platform::Error::make("qor.WSError", 1,
                               {{"type", errorTypeName(type_)},
                                {"message", message_},
                                {"code", code_},
                                {platform::kLocalizedDescriptionKey, message_}});
}

}  // namespace qor
