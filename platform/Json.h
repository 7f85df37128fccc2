// JSON values and their text, the way the system writes and reads its messages: plain serialisation
// with no options (compact, a top-level object or array, string keys). nlohmann::json keeps booleans,
// integers and floats apart and 64-bit integers exact.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qor/platform/Bytes.h"
#include "qor/platform/QORPlatformExport.h"
#include "qor/platform/SecretBytes.h"

namespace platform::inline qor_v2 {

using Json = nlohmann::json;

template <class T>
using WipingAllocatorOf = WipingAllocator<T>;
// JSON that carries a secret (a decrypted answer, a sealed body before it is sealed): every text,
// container and buffer it makes, the reader's and writer's included, is wiped before it is freed.
using SecretJson = nlohmann::basic_json<std::map, std::vector, WipedString, bool, std::int64_t, std::uint64_t, double,
                                        WipingAllocatorOf>;

// True when the value may be written: a top-level object or array whose numbers are all finite and
// whose texts are all valid UTF-8.
QOR_PLATFORM_EXPORT bool isValidJSONObject(const Json& value);

// Compact UTF-8 text of the value; nullopt when isValidJSONObject fails.
QOR_PLATFORM_EXPORT OptBytes dataWithJSONObject(const Json& value);
QOR_PLATFORM_EXPORT std::optional<std::string> stringWithJSONObject(const Json& value);

// Parses text whose top level is an object or an array; nullopt for anything else (malformed text,
// invalid UTF-8, a bare scalar, trailing garbage, nesting deeper than 512 levels).
QOR_PLATFORM_EXPORT std::optional<Json> JSONObjectWithData(std::span<const uint8_t> data);
QOR_PLATFORM_EXPORT std::optional<Json> JSONObjectWithString(const std::string& text);

// Typed member reads that treat a missing member or one of another JSON type as absent.
QOR_PLATFORM_EXPORT const Json* member(const Json& object, const char* key);
QOR_PLATFORM_EXPORT std::optional<std::string> stringMember(const Json& object, const char* key);

// Overwrites every text value where it lies (names are not secrets): for plain JSON that held a
// secret (a body before it is sealed) and goes away next.
QOR_PLATFORM_EXPORT void wipeStrings(Json& value) noexcept;

// The same reading and writing for secrets: read from storage the caller wipes, written into a
// secret. Nothing of the text is left in freed memory.
QOR_PLATFORM_EXPORT std::optional<SecretJson> secretJSONObjectWithData(std::span<const uint8_t> data);
QOR_PLATFORM_EXPORT std::optional<SecretBytes> secretDataWithJSONObject(const SecretJson& value);
// The text of plain JSON written straight into a secret: for a message whose text must not be left
// behind once sealed (a request body).
QOR_PLATFORM_EXPORT std::optional<SecretBytes> secretDataWithJSONObject(const Json& value);
QOR_PLATFORM_EXPORT const SecretJson* member(const SecretJson& object, const char* key);
QOR_PLATFORM_EXPORT std::optional<SecretBytes> secretStringMember(const SecretJson& object, const char* key);

}  // namespace platform
