/*
 * Defines the exported string constants declared in the header: the keys and values of artifact
 * dictionaries.
 */
#include "qor/common/artifacts/QORArtifactKeys.h"

namespace qor::inline v2 {

const char* const dictionaryKeyArtifacts = "artifacts";
const char* const dictionaryKeyArtifactsValue = "value";
const char* const dictionaryKeyArtifactsClassName = "className";
const char* const dictionaryKeyArtifactsApnsEnabled = "isApnsEnabled";
const char* const dictionaryKeyArtifactsBiometryEnabled = "isBiometryEnabled";
const char* const dictionaryValueArtifactsSession = "SessionArtifact";
const char* const dictionaryValueArtifactsSimple = "SimpleArtifact";
const char* const deviceInfoArtifactTypeString = "RESULT_DEVICE_INFO";
// The key under which QORSessionArtifact::requestDictionary writes the artifact's type.
const char* const dictionaryKeyRequestHeaderType = "type";

}  // namespace qor
