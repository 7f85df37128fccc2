// The scanner of the real-run test: it must find a secret placed anywhere in the heap in each form a
// copy can take, and must find nothing of a value that was never placed or was wiped before it was
// freed (including its own copies of the secrets).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qor/platform/Base64.h"
#include "qor/platform/Bytes.h"
#include "tests/support/MemoryScan.h"

namespace qortest {
namespace {

constexpr size_t kSecretSize = 32;

// A fresh random secret made inside the scanner's arena, so no copy of it exists elsewhere (the
// kernel writes it there, not a generator in user space, which leaves its output on the stack).
std::span<const uint8_t> newSecret(MemoryScan& scan, const std::string& name) {
  auto secret = scan.scratch(kSecretSize);
  EXPECT_EQ(syscall(SYS_getrandom, secret.data(), secret.size(), 0), static_cast<long>(secret.size()));
  scan.add(name, secret);
  return secret;
}

std::vector<SecretHit> hitsOf(const std::vector<SecretHit>& hits, const std::string& name) {
  std::vector<SecretHit> out;
  for (const auto& hit : hits) {
    if (hit.name == name) out.push_back(hit);
  }
  return out;
}

std::string describe(const std::vector<SecretHit>& hits) {
  std::string out;
  for (const auto& h : hits) out += std::string(secretFormName(h.form)) + " in " + h.mapping + "\n";
  return out.empty() ? "(none)" : out;
}

struct Placement {
  const char* name;
  SecretForm form;
  // The text as a program would hold it: the secret's encoding, inside other text or bytes.
  std::string (*place)(std::span<const uint8_t> secret);
};

// Base64 of the secret behind `lead` neighbour bytes and followed by others, in either alphabet.
std::string inBase64(std::span<const uint8_t> secret, size_t lead, bool urlSafe) {
  platform::Bytes data(lead, 0x5a);
  data.insert(data.end(), secret.begin(), secret.end());
  data.insert(data.end(), {0x01, 0x02, 0x03});
  std::string text = platform::base64Encode(data);
  platform::secureWipe(data);
  if (urlSafe) {
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return "{\"key\":\"" + text + "\"}";
}

std::string inHex(std::span<const uint8_t> secret, bool upper) {
  std::string text = "0x";
  for (uint8_t b : secret) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

const Placement kPlacements[] = {
    {"raw", SecretForm::raw,
     [](std::span<const uint8_t> s) { return "header:" + std::string(s.begin(), s.end()) + ":trailer"; }},
    {"base64_lead0", SecretForm::base64, [](std::span<const uint8_t> s) { return inBase64(s, 0, false); }},
    {"base64_lead1", SecretForm::base64, [](std::span<const uint8_t> s) { return inBase64(s, 1, false); }},
    {"base64_lead2", SecretForm::base64, [](std::span<const uint8_t> s) { return inBase64(s, 2, false); }},
    {"base64url_lead0", SecretForm::base64Url, [](std::span<const uint8_t> s) { return inBase64(s, 0, true); }},
    {"base64url_lead1", SecretForm::base64Url, [](std::span<const uint8_t> s) { return inBase64(s, 1, true); }},
    {"base64url_lead2", SecretForm::base64Url, [](std::span<const uint8_t> s) { return inBase64(s, 2, true); }},
    {"hex", SecretForm::hexLower, [](std::span<const uint8_t> s) { return inHex(s, false); }},
    {"HEX", SecretForm::hexUpper, [](std::span<const uint8_t> s) { return inHex(s, true); }},
};

class PlacedOnHeap : public testing::TestWithParam<Placement> {};

TEST_P(PlacedOnHeap, IsFoundInThatForm) {
  const auto& placement = GetParam();
  MemoryScan scan;
  const auto secret = newSecret(scan, "placed");
  // Several secrets at once, as in a run; a URL-safe form differs from the standard one only where
  // the secret has '+' or '/', so a secret without them still counts as found in its Base64 form.
  newSecret(scan, "other");
  std::string held = placement.place(secret);
  MemoryScan::wipeStackBelow();  // copies the placing left on the stack: only `held` counts
  const auto hits = hitsOf(scan.scan(), "placed");
  bool found = false;
  for (const auto& h : hits) {
    found = found || h.form == placement.form ||
            (placement.form == SecretForm::base64Url && h.form == SecretForm::base64);
  }
  EXPECT_TRUE(found) << placement.name << "; found:\n" << describe(hits);
  for (const auto& h : hits) {
    EXPECT_NE(h.mapping.find("rw"), std::string::npos) << h.mapping;
  }
  EXPECT_TRUE(hitsOf(scan.scan(), "other").empty());
  platform::secureWipe(held);
}

INSTANTIATE_TEST_SUITE_P(Forms, PlacedOnHeap, testing::ValuesIn(kPlacements),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MemoryScan, NeverFindsAValueThatWasNotPlacedNorItsOwnCopies) {
  MemoryScan scan;
  for (int i = 0; i < 8; ++i) newSecret(scan, "random " + std::to_string(i));
  MemoryScan::wipeStackBelow();
  const auto hits = scan.scan();
  EXPECT_TRUE(hits.empty()) << describe(hits);
  // A second scan reads the read buffer of the first: still nothing.
  const auto again = scan.scan();
  EXPECT_TRUE(again.empty()) << describe(again);
}

TEST(MemoryScan, FindsAFreedCopyOnlyWhenItWasNotWiped) {
  for (const bool wipe : {false, true}) {
    MemoryScan scan;
    const auto secret = newSecret(scan, "freed");
    // Past the bytes the allocator writes into a freed block (its list pointers).
    auto* block = static_cast<uint8_t*>(std::malloc(256));
    std::memcpy(block + 64, secret.data(), secret.size());
    if (wipe) platform::secureWipe(block, 256);
    std::free(block);
    MemoryScan::wipeStackBelow();
    const auto hits = scan.scan();
    EXPECT_EQ(hits.empty(), wipe) << (wipe ? "wiped" : "not wiped") << ":\n" << describe(hits);
  }
}

TEST(MemoryScan, FindsASecretOnceWhereverItLiesAgainstItsReadChunks) {
  // A mapping of its own between two guard pages, so its reads of 1 MiB start at its first byte:
  // secrets across a boundary, ending on it and starting on it are each found once.
  MemoryScan scan;
  const auto secret = newSecret(scan, "placed");
  const size_t page = 4096, size = 4u << 20;
  auto* all = static_cast<uint8_t*>(mmap(nullptr, size + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(all, MAP_FAILED);
  mprotect(all, page, PROT_NONE);
  mprotect(all + page + size, page, PROT_NONE);
  uint8_t* region = all + page;
  const size_t mib = 1u << 20;
  const size_t places[] = {mib - 7, 2 * mib - kSecretSize, 2 * mib, 3 * mib - 1, size - kSecretSize};
  for (size_t at : places) std::memcpy(region + at, secret.data(), secret.size());
  MemoryScan::wipeStackBelow();
  const auto hits = hitsOf(scan.scan(), "placed");
  std::vector<uintptr_t> raw;
  for (const auto& h : hits) {
    if (h.form == SecretForm::raw) raw.push_back(h.address - reinterpret_cast<uintptr_t>(region));
  }
  EXPECT_EQ(raw, std::vector<uintptr_t>(std::begin(places), std::end(places))) << describe(hits);
  platform::secureWipe(region, size);
  munmap(all, size + 2 * page);
}

}  // namespace
}  // namespace qortest
