// A search of this process's own writable memory for secrets, the way a memory dump would show them:
// every readable, writable private mapping (heap, anonymous mappings, thread stacks, the writable data
// of loaded libraries) is read through /proc/self/mem and searched for each secret in raw form, in
// standard and URL-safe Base64 (at each of the three alignments a secret can have inside a larger
// Base64 text, without the edge characters that depend on its neighbours) and in lower- and
// upper-case hex.
//
// The secrets, their encodings, the search tables and the read buffer live in one mmap'ed arena that
// the scan skips, so the scanner never finds its own copies; the arena is wiped when the scan object
// goes. Mappings larger than 4 GiB (the sanitizers' shadow memory) are skipped.
//
// Not thread-safe; meant for one test thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qortest {

enum class SecretForm { raw, base64, base64Url, hexLower, hexUpper };
const char* secretFormName(SecretForm form);

struct SecretHit {
  std::string name;     // the secret's name as it was added
  SecretForm form;
  uintptr_t address;    // where it was found
  std::string mapping;  // the mapping's range, permissions and path (or "[anon]")
};

class MemoryScan {
 public:
  explicit MemoryScan(size_t arenaBytes = 16u << 20);
  ~MemoryScan();
  MemoryScan(const MemoryScan&) = delete;
  MemoryScan& operator=(const MemoryScan&) = delete;

  // Memory inside the arena for building a secret without a copy elsewhere (for instance unmasking
  // it); what is handed to `add` may come from here.
  std::span<uint8_t> scratch(size_t size);
  // Adds a secret (1 byte or more); its bytes are copied into the arena, so the caller can wipe its
  // own. Base64 forms shorter than 5 characters are not searched: they match by chance.
  void add(std::string name, std::span<const uint8_t> secret);
  void add(std::string name, std::string_view text) {
    add(std::move(name), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  size_t secretCount() const { return names_.size(); }

  // Every place where a form of a secret shows, outside the arena and the ranges excluded.
  std::vector<SecretHit> scan();
  // A range the scan skips besides the arena (for instance a page cache placed there on purpose).
  void exclude(const void* begin, size_t size);

  // Overwrites 64 KiB of this thread's stack below the caller, where calls that handled a secret on
  // purpose (a test placing one, the scan itself) leave copies that are no finding.
  [[gnu::noinline]] static void wipeStackBelow();

 private:
  struct Needle {
    size_t offset;  // in the arena
    uint32_t length;
    uint32_t secret;
    SecretForm form;
  };
  struct Prefix {  // lives in the arena: the first four bytes of a needle belong to a secret
    uint32_t key;
    uint32_t needle;
  };
  uint8_t* allocate(size_t size);
  void addNeedle(uint32_t secret, SecretForm form, const uint8_t* bytes, size_t length);
  void buildTables();
  void searchChunk(const uint8_t* data, size_t length, uintptr_t base, size_t reportFrom,
                   const std::string& mapping, std::vector<SecretHit>& hits);

  uint8_t* arena_ = nullptr;
  size_t arenaSize_ = 0;
  size_t used_ = 0;
  std::vector<std::string> names_;
  std::vector<Needle> needles_;
  std::vector<std::pair<uintptr_t, uintptr_t>> excluded_;
  Prefix* prefixes_ = nullptr;  // sorted by key, in the arena
  size_t prefixCount_ = 0;
  uint8_t* buffer_ = nullptr;  // the read buffer, in the arena
  uint8_t* firstPairs_ = nullptr;  // a bit per first two bytes of some needle, in the arena
  uint32_t shortest_ = 0;
  uint32_t longest_ = 0;
  bool tablesBuilt_ = false;
};

}  // namespace qortest
