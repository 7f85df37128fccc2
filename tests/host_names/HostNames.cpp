// The host app's own functions and types of the names the SDK uses inside (base64Decode, sha1,
// Queue, ...), exported from the program as a host that loads plug-ins does. Their results differ
// from the SDK's: had any of the SDK's calls reached them, its flows would fail. Each counts its
// calls; at exit, a call the host did not make itself ends the program with status 3.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include <platform/Base64.h>  // the host's own

namespace {

std::atomic<int> calls{0};
int ownCalls = 0;

}  // namespace

HOST_HELPERS_BEGIN

std::vector<uint8_t> base64Decode(std::string_view) {
  ++calls;
  return {};
}

std::string base64Encode(std::span<const uint8_t>) {
  ++calls;
  return "host";
}

std::vector<uint8_t> base64DecodeSecret(std::string_view) {
  ++calls;
  return {};
}

bool isValidUtf8(std::string_view) {
  ++calls;
  return false;
}

std::string sanitizeUtf8(std::string_view) {
  ++calls;
  return "host";
}

HOST_HELPERS_END

namespace platform {

std::vector<uint8_t> sha1(const uint8_t*, size_t) {
  ++calls;
  return {};
}

std::vector<uint8_t> md5(const uint8_t*, size_t) {
  ++calls;
  return {};
}

void secureRandomFill(uint8_t* bytes, size_t count) {
  ++calls;
  std::memset(bytes, 0, count);
}

std::string uuidString() {
  ++calls;
  return "host";
}

void systemLog(std::string_view) { ++calls; }

// A type of the SDK's name, with type information and a vtable of its own.
class Queue {
 public:
  virtual ~Queue() = default;
  virtual void post() { ++calls; }
};

}  // namespace platform

namespace {

struct HostUse {
  // The host's own use of its helpers, once at start.
  HostUse() {
    const std::vector<uint8_t> none;
    platform::base64Decode("aG9zdA==");
    platform::base64Encode(none);
    platform::base64DecodeSecret("aG9zdA==");
    platform::sha1(none.data(), 0);
    platform::md5(none.data(), 0);
    uint8_t byte;
    platform::secureRandomFill(&byte, 1);
    platform::isValidUtf8("host");
    platform::sanitizeUtf8("host");
    platform::uuidString();
    platform::systemLog("host");
    platform::Queue queue;
    queue.post();
    ownCalls = calls.load();
  }
  ~HostUse() {
    if (calls != ownCalls) {
      std::fprintf(stderr, "the SDK called %d of the host's own platform:: functions\n", calls - ownCalls);
      _exit(3);
    }
  }
} hostUse;

}  // namespace
