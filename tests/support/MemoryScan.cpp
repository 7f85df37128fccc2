#include "tests/support/MemoryScan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "qor/platform/Bytes.h"

namespace qortest {

namespace {

constexpr size_t kChunk = 1u << 20;
constexpr uint64_t kShadowSize = 4ull << 30;  // larger writable mappings are a sanitizer's shadow
constexpr size_t kShortestBase64 = 5;

const char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

struct Range {
  uintptr_t begin, end;
  std::string text;  // range, permissions and path
};

// The readable, writable private mappings, less the sanitizers' shadow and the kernel's pages.
std::vector<Range> writableMappings() {
  std::vector<Range> ranges;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string span, perms, offset, dev, inode, path;
    in >> span >> perms >> offset >> dev >> inode;
    std::getline(in >> std::ws, path);
    if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p') continue;
    if (path == "[vvar]" || path == "[vsyscall]" || path == "[vvar_vclock]") continue;
    const auto dash = span.find('-');
    const uintptr_t begin = std::stoull(span.substr(0, dash), nullptr, 16);
    const uintptr_t end = std::stoull(span.substr(dash + 1), nullptr, 16);
    if (end - begin >= kShadowSize) continue;
    ranges.push_back({begin, end, span + " " + perms + " " + (path.empty() ? "[anon]" : path)});
  }
  return ranges;
}

}  // namespace

void MemoryScan::wipeStackBelow() {
  volatile uint8_t below[64 * 1024];
  for (auto& b : below) b = 0;
}

const char* secretFormName(SecretForm form) {
  switch (form) {
    case SecretForm::raw:
      return "raw";
    case SecretForm::base64:
      return "Base64";
    case SecretForm::base64Url:
      return "URL-safe Base64";
    case SecretForm::hexLower:
      return "hex";
    case SecretForm::hexUpper:
      return "HEX";
  }
  return "?";
}

MemoryScan::MemoryScan(size_t arenaBytes) : arenaSize_(arenaBytes) {
  void* p = mmap(nullptr, arenaSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("MemoryScan: no arena");
  arena_ = static_cast<uint8_t*>(p);
  // The calls a scan makes, made once now while no secret is in a register: the first call of a
  // library function that is bound lazily saves every vector register on the stack.
  writableMappings();
  const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem >= 0) {
    uint8_t byte;
    if (pread(mem, &byte, 1, static_cast<off_t>(reinterpret_cast<uintptr_t>(arena_))) < 0) byte = 0;
    close(mem);
  }
}

MemoryScan::~MemoryScan() {
  platform::secureWipe(arena_, used_);
  munmap(arena_, arenaSize_);
}

uint8_t* MemoryScan::allocate(size_t size) {
  const size_t at = (used_ + 15) & ~size_t{15};
  if (at + size > arenaSize_) throw std::runtime_error("MemoryScan: arena full");
  used_ = at + size;
  return arena_ + at;
}

std::span<uint8_t> MemoryScan::scratch(size_t size) { return {allocate(size), size}; }

void MemoryScan::exclude(const void* begin, size_t size) {
  const auto b = reinterpret_cast<uintptr_t>(begin);
  excluded_.emplace_back(b, b + size);
}

void MemoryScan::addNeedle(uint32_t secret, SecretForm form, const uint8_t* bytes, size_t length) {
  if (length < 4) return;
  uint8_t* at = allocate(length);
  std::memcpy(at, bytes, length);
  needles_.push_back({static_cast<size_t>(at - arena_), static_cast<uint32_t>(length), secret, form});
}

void MemoryScan::add(std::string name, std::span<const uint8_t> secret) {
  if (secret.empty()) return;
  tablesBuilt_ = false;
  const auto index = static_cast<uint32_t>(names_.size());
  names_.push_back(std::move(name));
  const size_t n = secret.size();
  addNeedle(index, SecretForm::raw, secret.data(), n);

  // Hex, both cases, built in the arena.
  uint8_t* hex = allocate(2 * n);
  for (const auto& [form, digits] : {std::pair{SecretForm::hexLower, "0123456789abcdef"},
                                    std::pair{SecretForm::hexUpper, "0123456789ABCDEF"}}) {
    for (size_t i = 0; i < n; ++i) {
      hex[2 * i] = static_cast<uint8_t>(digits[secret[i] >> 4]);
      hex[2 * i + 1] = static_cast<uint8_t>(digits[secret[i] & 15]);
    }
    addNeedle(index, form, hex, 2 * n);
  }

  // Base64 of the secret behind `lead` bytes of a neighbour (0, 1 or 2): only the characters whose
  // six bits all come from the secret. Character j covers bits [6j, 6j + 6) of the stream.
  uint8_t* chars = allocate((n + 3) * 4 / 3 + 4);
  for (size_t lead = 0; lead < 3; ++lead) {
    const size_t first = (8 * lead + 5) / 6;
    const size_t end = (8 * (lead + n)) / 6;
    if (end <= first || end - first < kShortestBase64) continue;
    for (const auto& [form, alphabet] : {std::pair{SecretForm::base64, kStandard}, std::pair{SecretForm::base64Url, kUrlSafe}}) {
      for (size_t j = first; j < end; ++j) {
        unsigned value = 0;
        for (size_t bit = 6 * j; bit < 6 * j + 6; ++bit) {
          const size_t byte = bit / 8 - lead;  // bit / 8 >= lead: the character lies inside the secret
          value = (value << 1) | ((secret[byte] >> (7 - bit % 8)) & 1u);
        }
        chars[j - first] = static_cast<uint8_t>(alphabet[value]);
      }
      // A secret without '+' or '/' in this form has one text for both alphabets.
      const bool sameAsStandard = form == SecretForm::base64Url && !needles_.empty() &&
                                  needles_.back().length == end - first &&
                                  std::memcmp(arena_ + needles_.back().offset, chars, end - first) == 0;
      if (!sameAsStandard) addNeedle(index, form, chars, end - first);
    }
  }
}

void MemoryScan::buildTables() {
  // Rebuilt after each add; the old tables stay in the arena, which is big enough for a run's secrets.
  prefixCount_ = needles_.size();
  prefixes_ = reinterpret_cast<Prefix*>(allocate(sizeof(Prefix) * (prefixCount_ + 1)));
  firstPairs_ = allocate(65536 / 8);
  std::memset(firstPairs_, 0, 65536 / 8);
  shortest_ = UINT32_MAX;
  longest_ = 0;
  for (size_t i = 0; i < needles_.size(); ++i) {
    const uint8_t* bytes = arena_ + needles_[i].offset;
    prefixes_[i] = {load32(bytes), static_cast<uint32_t>(i)};
    const uint16_t pair = load16(bytes);
    firstPairs_[pair >> 3] = static_cast<uint8_t>(firstPairs_[pair >> 3] | (1u << (pair & 7)));
    shortest_ = std::min(shortest_, needles_[i].length);
    longest_ = std::max(longest_, needles_[i].length);
  }
  std::sort(prefixes_, prefixes_ + prefixCount_, [](const Prefix& a, const Prefix& b) { return a.key < b.key; });
  tablesBuilt_ = true;
}

namespace {
bool isBase64Char(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '-' || c == '_' || c == '=';
}
}  // namespace

void MemoryScan::searchChunk(const uint8_t* data, size_t length, uintptr_t base, size_t reportFrom,
                             const std::string& mapping, std::vector<SecretHit>& hits) {
  if (length < shortest_) return;
  const size_t last = length - shortest_;
  for (size_t i = 0; i <= last; ++i) {
    const uint16_t pair = load16(data + i);
    if (!(firstPairs_[pair >> 3] & (1u << (pair & 7)))) continue;
    const uint32_t key = load32(data + i);
    const Prefix* it = std::lower_bound(prefixes_, prefixes_ + prefixCount_, key,
                                        [](const Prefix& p, uint32_t k) { return p.key < k; });
    for (; it != prefixes_ + prefixCount_ && it->key == key; ++it) {
      const Needle& needle = needles_[it->needle];
      if (i + needle.length > length) continue;  // the next chunk reads these bytes again
      if (i + needle.length <= reportFrom) continue;  // lay whole in the previous chunk: told there
      if (std::memcmp(data + i, arena_ + needle.offset, needle.length) != 0) continue;
      // A needle of a few bytes (a PIN) turns up by chance inside long Base64 text, a sealed message
      // and its copies: a raw hit inside such text, with Base64 characters on both sides, is not one.
      if (needle.form == SecretForm::raw && needle.length < 6 && i > 0 && i + needle.length < length &&
          isBase64Char(data[i - 1]) && isBase64Char(data[i + needle.length])) {
        continue;
      }
      hits.push_back({names_[needle.secret], needle.form, base + i, mapping});
    }
  }
}

std::vector<SecretHit> MemoryScan::scan() {
  if (!tablesBuilt_) buildTables();
  std::vector<SecretHit> hits;
  if (needles_.empty()) return hits;
  // What it reads stays inside the arena, so it is never found itself.
  if (!buffer_) buffer_ = allocate(kChunk);
  uint8_t* buffer = buffer_;

  auto ranges = writableMappings();
  // This thread's stack first: whatever the scan's own calls leave there comes after it was read
  // (and is wiped before the scan returns).
  std::stable_partition(ranges.begin(), ranges.end(), [](const Range& r) { return r.text.ends_with(" [stack]"); });
  std::vector<std::pair<uintptr_t, uintptr_t>> skip = excluded_;
  skip.emplace_back(reinterpret_cast<uintptr_t>(arena_), reinterpret_cast<uintptr_t>(arena_) + arenaSize_);

  const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) throw std::runtime_error("MemoryScan: cannot open /proc/self/mem");
  const size_t overlap = longest_ - 1;
  for (const auto& range : ranges) {
    // The range less what is skipped, as pieces.
    std::vector<std::pair<uintptr_t, uintptr_t>> pieces{{range.begin, range.end}};
    for (const auto& [sb, se] : skip) {
      std::vector<std::pair<uintptr_t, uintptr_t>> next;
      for (const auto& [b, e] : pieces) {
        if (se <= b || sb >= e) {
          next.emplace_back(b, e);
          continue;
        }
        if (sb > b) next.emplace_back(b, sb);
        if (se < e) next.emplace_back(se, e);
      }
      pieces.swap(next);
    }
    for (const auto& [b, e] : pieces) {
      uintptr_t at = b;
      size_t carried = 0;  // bytes of the previous read kept at the buffer's start
      while (at < e) {
        const size_t want = std::min<uintptr_t>(kChunk - carried, e - at);
        const ssize_t n = pread(mem, buffer + carried, want, static_cast<off_t>(at));
        if (n <= 0) {  // an unreadable page: go on after it
          at = (at + 4096) & ~uintptr_t{4095};
          carried = 0;
          continue;
        }
        const size_t total = carried + static_cast<size_t>(n);
        searchChunk(buffer, total, at - carried, carried, range.text, hits);
        at += static_cast<uintptr_t>(n);
        carried = std::min(overlap, total);
        std::memmove(buffer, buffer + total - carried, carried);
      }
    }
  }
  close(mem);
  platform::secureWipe(buffer, kChunk);
  wipeStackBelow();  // what the scan's own calls left there
  return hits;
}

}  // namespace qortest
