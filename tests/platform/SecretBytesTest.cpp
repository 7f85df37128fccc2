/*
 * Tests the secret byte holder. Every heap block it frees must be all zero, taking over a string
 * or byte vector must leave the source empty, and comparison must depend on both content and
 * length. Erasing the front of a wiped buffer must zero the vacated tail in place. Compile-time
 * checks rule out copying and any conversion to plain text, bytes or JSON. The wiping allocator is
 * stacked on a recording allocator that inspects each block as it is handed back, after the wipe.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "qor/platform/Bytes.h"
#include "qor/platform/SecretBytes.h"

namespace {

// What the blocks held when they went back: the test owns the allocator under the wiping one, so it
// sees each block after the wipe and before it is freed.
struct Released {
  // Both counts are set only by RecordingAllocator::deallocate and are reset before each case.
  size_t blocks = 0;
  size_t blocksWithData = 0;
};
Released released;

template <class T>
struct RecordingAllocator {
  using value_type = T;
  RecordingAllocator() = default;
  template <class U>
  RecordingAllocator(const RecordingAllocator<U>&) noexcept {}

  // Allocation goes straight to std::allocator; only release is observed.
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) noexcept {
    auto* bytes = reinterpret_cast<const unsigned char*>(p);
    ++released.blocks;
    // A block counts as holding data if any of its n * sizeof(T) bytes is nonzero, checked before
    // std::allocator frees it.
    if (std::any_of(bytes, bytes + n * sizeof(T), [](unsigned char b) { return b != 0; })) ++released.blocksWithData;
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const RecordingAllocator<U>&) const noexcept {
    // The allocator is stateless, so all instances compare equal and a move can hand storage from
    // one holder to another without reallocating.
    return true;
  }
};

using Secret = platform::BasicSecretBytes<platform::WipingAllocator<uint8_t, RecordingAllocator<uint8_t>>>;

// The text is long enough to land on the heap rather than in a small inline buffer, so the
// allocator sees its block.
constexpr std::string_view kPin = "4711-and-a-long-enough-text-to-leave-the-small-buffer";

TEST(SecretBytes, EveryBlockItOwnedIsZeroWhenFreed) {
  struct Case {
    const char* name;
    void (*run)();
  };
  // Each case frees memory one way: destruction, clear, reallocation while growing, shrinking then
  // growing, move construction, move assignment over live storage, or duplicate.
  const Case cases[] = {
      {"destroyed", [] { Secret s = Secret::copyOf(kPin); }},
      {"cleared", [] {
         Secret s = Secret::copyOf(kPin);
         s.clear();
         EXPECT_TRUE(s.empty());
       }},
      {"grown by appends", [] {
         Secret s;
         for (int i = 0; i < 40; ++i) s.append(kPin);
       }},
      {"shrunk, then grown", [] {
         Secret s = Secret::copyOf(kPin);
         s.resize(3);
         s.append(kPin);
         s.append(kPin);
       }},
      {"moved into a new holder", [] {
         Secret a = Secret::copyOf(kPin);
         Secret b = std::move(a);
         EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
         EXPECT_EQ(b.exposeSecretText(), kPin);
       }},
      {"moved over a holder that had one", [] {
         Secret a = Secret::copyOf(kPin);
         Secret b = Secret::copyOf(std::string_view("another secret, also long enough to be on the heap"));
         b = std::move(a);
         EXPECT_EQ(b.exposeSecretText(), kPin);
       }},
      {"duplicated", [] {
         Secret a = Secret::copyOf(kPin);
         Secret b = a.duplicate();
         EXPECT_TRUE(constantTimeEquals(a, b));
       }},
  };
  for (const auto& c : cases) {
    released = Released{};
    c.run();
    // At least one block must be freed, otherwise the case never reached the heap and its zero
    // count would prove nothing.
    EXPECT_GT(released.blocks, 0u) << c.name;
    EXPECT_EQ(released.blocksWithData, 0u) << c.name;
  }
}

TEST(SecretBytes, TakingOverPlainStorageEmptiesIt) {
  std::string text(kPin);
  platform::Bytes bytes = platform::bytesFromString(kPin);
  // takeFrom takes plain storage by rvalue, and the moved-from string and vector must be left
  // empty.
  auto fromText = platform::SecretBytes::takeFrom(std::move(text));
  auto fromBytes = platform::SecretBytes::takeFrom(std::move(bytes));
  EXPECT_TRUE(text.empty());   // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(bytes.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(fromText.exposeSecretText(), kPin);
  EXPECT_TRUE(constantTimeEquals(fromText, fromBytes));
}

TEST(SecretBytes, ComparesByContentAndLength) {
  using platform::SecretBytes;
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {{"", "", true}, {"1234", "1234", true}, {"1234", "1235", false}, {"1234", "12345", false},
               {"", "0", false}};
  // A prefix is not equal to the longer text, and two empty secrets are equal.
  for (const auto& c : cases)
    EXPECT_EQ(constantTimeEquals(SecretBytes::copyOf(c.a), SecretBytes::copyOf(c.b)), c.equal) << c.a << "/" << c.b;
}

// The exposeSecret calls are the only way to the bytes: no copy, no conversion to the types that
// end up in logs, bodies or freed buffers unwiped.
using platform::SecretBytes;
TEST(SecretBytes, ErasingTheFrontOfAReceiveBufferLeavesNoCopyBehindItsEnd) {
  const struct {
    size_t size, count;
  } cases[] = {{10, 4}, {10, 6}, {10, 10}, {10, 20}, {10, 0}, {1, 1}};
  // A count at or past the size erases everything, and a count of zero erases nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.count << " erased");
    platform::WipedBytes buffer;
    for (size_t i = 0; i < c.size; ++i) buffer.push_back(static_cast<uint8_t>(0xA0 + i));
    const uint8_t* storage = buffer.data();
    // The kept bytes move to the front of the same storage, and the vacated places are zeroed.
    platform::eraseFrontWiping(buffer, c.count);
    const size_t kept = c.count >= c.size ? 0 : c.size - c.count;
    ASSERT_EQ(buffer.size(), kept);
    ASSERT_EQ(buffer.data(), storage);  // in place: the bytes past the end are still ours to read
    for (size_t i = 0; i < kept; ++i) EXPECT_EQ(buffer[i], 0xA0 + c.count + i);
    // For size 10 and count 4, bytes 0 to 5 hold 0xA4 to 0xA9 and bytes 6 to 9 must now be zero.
    for (size_t i = kept; i < c.size; ++i) EXPECT_EQ(storage[i], 0) << "byte " << i;
  }
}

// Copies are refused at compile time, so the only way to a second holder is an explicit duplicate.
static_assert(!std::is_copy_constructible_v<SecretBytes>);
static_assert(!std::is_copy_assignable_v<SecretBytes>);
// Move construction must not throw.
static_assert(std::is_nothrow_move_constructible_v<SecretBytes>);
// No implicit conversion or explicit construction may turn a secret into a string, string_view,
// Bytes or nlohmann::json.
static_assert(!std::is_convertible_v<SecretBytes, std::string>);
static_assert(!std::is_constructible_v<std::string, SecretBytes>);
static_assert(!std::is_convertible_v<SecretBytes, platform::Bytes>);
static_assert(!std::is_constructible_v<platform::Bytes, SecretBytes>);
static_assert(!std::is_constructible_v<nlohmann::json, SecretBytes>);
static_assert(!std::is_convertible_v<SecretBytes, std::string_view>);

}  // namespace
