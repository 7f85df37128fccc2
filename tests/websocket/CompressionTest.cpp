/*
 * Tests the permessage-deflate handler: how it reads the negotiated extension header, inflates
 * server frames fed through a client pipeline, deflates outgoing messages, and caps the inflated
 * size. Every handler here comes from negotiated(), which loads one extension header value before
 * any compress or decompress call. Decompress returns a variant of bytes or a WSError, and the
 * tests check which alternative came back. Compress gives an empty result when no deflater was set
 * up, as with a bare extension name.
 */
#include <gtest/gtest.h>

#include <random>

#include "WebSocketTestUtil.h"
#include "qor/common/websocket/compression/WSCompression.h"

using namespace wstest;
using qor::FrameOpCode;
using qor::WSCompression;

namespace {

// Builds a handler as a client would after the handshake, from a single Sec-WebSocket-Extensions
// value. It is returned as a shared_ptr because ClientPipeline::create takes one.
std::shared_ptr<WSCompression> negotiated(const std::string& extensions) {
  auto c = std::make_shared<WSCompression>();
  c->load({{"Sec-WebSocket-Extensions", extensions}});
  return c;
}

TEST(PerMessageDeflate, ReadsTheNegotiatedParameters) {
  // inflateBits is compared with the decompressor window and deflateBits with the compressor
  // window. Each NoTakeover flag must equal the matching TakeOver getter, which this table expects
  // to be true exactly when that no_context_takeover parameter was sent.
  struct Case {
    std::string name;
    qor::HeaderFields headers;
    bool negotiated;
    std::optional<int> inflateBits, deflateBits;
    bool serverNoTakeover, clientNoTakeover;
  };
  const std::string ext = "Sec-WebSocket-Extensions";
  // A missing server_max_window_bits gives the inflater 15 bits, while a missing or refused
  // client_max_window_bits leaves the deflater unset. A client value of 8 is dropped but
  // negotiation stands, a server value of 16 cancels it outright, and a leading extension other
  // than permessage-deflate means nothing is negotiated.
  const std::vector<Case> table = {
      {"both sizes", {{ext, "permessage-deflate; server_max_window_bits=15; client_max_window_bits=15"}},
       true, 15, 15, false, false},
      {"server size and no takeover",
       {{ext, "permessage-deflate; server_max_window_bits=10; server_no_context_takeover"}}, true, 10, {}, true, false},
      {"bare name gets a 15-bit inflater", {{ext, "permessage-deflate"}}, true, 15, {}, false, false},
      {"client no takeover", {{ext, "permessage-deflate; client_max_window_bits=9; client_no_context_takeover"}},
       true, 15, 9, false, true},
      {"quoted values", {{ext, "permessage-deflate; server_max_window_bits=\"12\"; client_max_window_bits=\"11\""}},
       true, 12, 11, false, false},
      {"field name in lower case", {{"sec-websocket-extensions", "permessage-deflate; server_max_window_bits=9"}},
       true, 9, {}, false, false},
      {"space after equals", {{ext, "permessage-deflate; server_max_window_bits= 11"}}, true, 11, {}, false, false},
      {"space before equals is not the parameter", {{ext, "permessage-deflate; server_max_window_bits =11"}},
       true, 15, {}, false, false},
      {"only the first offer", {{ext, "permessage-deflate; server_max_window_bits=10, permessage-deflate; server_max_window_bits=12"}},
       true, 10, {}, false, false},
      {"another extension first", {{ext, "x-webkit-deflate-frame, permessage-deflate"}}, false, {}, {}, false, false},
      {"raw deflate refuses 8 bits", {{ext, "permessage-deflate; client_max_window_bits=8"}}, true, 15, {}, false, false},
      {"window size zlib refuses", {{ext, "permessage-deflate; server_max_window_bits=16"}}, false, {}, {}, false, false},
      {"no extension field", {{"Upgrade", "websocket"}}, false, {}, {}, false, false},
      {"no fields", {}, false, {}, {}, false, false},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    // A reused handler: each answer replaces what the connection before it negotiated.
    WSCompression comp;
    // Non-default values for all four fields go in first, so each case must overwrite every one of
    // them. For example, "no fields" must clear windows 11 and 12 and both flags, and any leftover
    // value shows up as a mismatch.
    comp.load({{ext, "permessage-deflate; server_max_window_bits=11; client_max_window_bits=12; "
                     "server_no_context_takeover; client_no_context_takeover"}});
    comp.load(c.headers);
    EXPECT_EQ(comp.isNegotiated(), c.negotiated);
    EXPECT_EQ(comp.decompressorWindowBits(), c.inflateBits);
    EXPECT_EQ(comp.compressorWindowBits(), c.deflateBits);
    EXPECT_EQ(comp.decompressorTakeOver(), c.serverNoTakeover);
    EXPECT_EQ(comp.compressorTakeOver(), c.clientNoTakeover);
  }
}

TEST(PerMessageDeflate, ReadsTheRfcExamples) {
  // RFC 7692, section 7.2.3, as frames from the server; each list is one connection.
  struct Case { std::string name; std::vector<Bytes> frames; std::vector<std::string> texts; };
  // In the last case a 1007 error is followed by the plain text frame, so one failed inflate does
  // not stop later messages from being delivered.
  const std::vector<Case> table = {
      {"one frame", {hex("c107f248cdc9c90700")}, {"text:Hello"}},
      {"two fragments", {hex("4103f248cd"), hex("8004c9c90700")}, {"text:Hello"}},
      {"shared window", {hex("c107f248cdc9c90700"), hex("c105f200110000")}, {"text:Hello", "text:Hello"}},
      {"stored block", {hex("c10b0005 00faff48656c6c6f00")}, {"text:Hello"}},
      {"final block, then the next message", {hex("c108f348cdc9c9070000"), hex("c107f248cdc9c90700")}, {"text:Hello", "text:Hello"}},
      {"two blocks", {hex("c10df24805000000ffffcac9c90700")}, {"text:Hello"}},
      {"not deflate data", {hex("c104ffffffff"), hex("8102" "6f6b")}, {"error:1007:Error on decompressing", "text:ok"}},
  };
  for (const auto& c : table) {
    // Each case runs once whole and once a byte at a time, so inflating must not depend on how the
    // reads are cut.
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(c.name + (byteByByte ? " byte by byte" : ""));
      // A fresh pipeline for each pass: the shared-window case needs its second frame to refer
      // back to the first, so the window must start empty.
      auto p = ClientPipeline::create(negotiated("permessage-deflate"));
      for (const auto& f : c.frames) {
        for (const auto& part : chunk(f, byteByByte ? Chunking::byteByByte : Chunking::whole)) p->feed(part);
      }
      // Lines take the form "text:<payload>" or "error:<code>:<message>", one per delivered event.
      EXPECT_EQ(p->lines(), c.texts);
    }
  }
}

TEST(PerMessageDeflate, WritesTheRfcBytesAndKeepsTheWindowAcrossMessages) {
  // With the default context takeover, the second "Hello" comes out shorter because it refers back
  // to the first message in the window.
  auto comp = negotiated("permessage-deflate; client_max_window_bits=15");
  const Bytes hello = platform::bytesFromString("Hello");
  EXPECT_EQ(comp->compress(hello), hex("f248cdc9c90700"));
  EXPECT_EQ(comp->compress(hello), hex("f200110000"));

  // With client_no_context_takeover each message starts from an empty window, so both outputs
  // equal the first one above.
  auto fresh = negotiated("permessage-deflate; client_max_window_bits=15; client_no_context_takeover");
  EXPECT_EQ(fresh->compress(hello), hex("f248cdc9c90700"));
  EXPECT_EQ(fresh->compress(hello), hex("f248cdc9c90700"));
}

TEST(PerMessageDeflate, RoundTripsMessagesOfEverySize) {
  // A fixed seed keeps the random halves, and so any failure, repeatable.
  std::mt19937 rng(7692);
  // The sender carries client_max_window_bits so that it has a deflater, and the receiver uses the
  // bare name so that it gets a 15-bit inflater. The second pass turns off context takeover on
  // both sides.
  for (const std::string params : {"", "; client_no_context_takeover; server_no_context_takeover"}) {
    SCOPED_TRACE(params);
    auto sender = negotiated("permessage-deflate; client_max_window_bits=15" + params);
    auto receiver = negotiated("permessage-deflate" + params);
    // An empty message after another one finds nothing pending in the stream.
    for (size_t n : {0, 1, 0, 5, 8191, 8192, 8193, 100000, 300000}) {
      SCOPED_TRACE(n);
      Bytes message(n);
      // Half random, half repetitive, so both stored and compressed blocks occur.
      for (size_t i = 0; i < n; ++i) message[i] = i < n / 2 ? static_cast<uint8_t>(rng()) : 'a' + i % 3;
      auto compressed = sender->compress(message);
      ASSERT_TRUE(compressed);
      // Compress must not leave these four bytes at the end of its output. The check is skipped
      // for outputs shorter than four bytes.
      ASSERT_FALSE(compressed->size() >= 4 && Bytes(compressed->end() - 4, compressed->end()) == hex("0000ffff"));
      // Inflate as three fragments would arrive.
      const size_t a = compressed->size() / 3, b = 2 * compressed->size() / 3;
      Bytes out;
      for (auto [from, to, fin] : {std::tuple{size_t(0), a, false}, {a, b, false}, {b, compressed->size(), true}}) {
        auto part = receiver->decompress(Bytes(compressed->begin() + from, compressed->begin() + to), fin);
        ASSERT_TRUE(std::holds_alternative<Bytes>(part));
        auto& bytes = std::get<Bytes>(part);
        out.insert(out.end(), bytes.begin(), bytes.end());
      }
      EXPECT_EQ(out, message);
    }
  }
}

TEST(PerMessageDeflate, CapsTheInflatedSize) {
  auto sender = negotiated("permessage-deflate; client_max_window_bits=15");
  // A mebibyte of zeros deflates to under 2000 bytes, as the assert confirms. That gives a small
  // input that inflates far past the cap.
  auto bomb = sender->compress(Bytes(1 << 20, 0)).value();
  ASSERT_LT(bomb.size(), 2000u);

  auto receiver = negotiated("permessage-deflate");
  receiver->setMaximumInflatedSize(100000);
  // 1009 is the error code the handler reports when a message is too big.
  auto result = receiver->decompress(bomb, true);
  ASSERT_TRUE(std::holds_alternative<qor::WSError>(result));
  EXPECT_EQ(std::get<qor::WSError>(result).code(), 1009);

  // The cap counts the whole message, not each fragment.
  auto fragmented = negotiated("permessage-deflate");
  fragmented->setMaximumInflatedSize(100000);
  // The input is split in half. If the first half alone already trips the cap, its error is
  // reused, so the test passes whether the limit is reached on the first fragment or the second.
  const Bytes first(bomb.begin(), bomb.begin() + bomb.size() / 2), second(bomb.begin() + bomb.size() / 2, bomb.end());
  auto r1 = fragmented->decompress(first, false);
  auto r2 = std::holds_alternative<Bytes>(r1) ? fragmented->decompress(second, true) : r1;
  ASSERT_TRUE(std::holds_alternative<qor::WSError>(r2));
  EXPECT_EQ(std::get<qor::WSError>(r2).code(), 1009);
}

// Inflated bytes go straight into the message, which grows as it must; a message exactly at the cap
// passes whole, one byte more fails, whether it comes in one frame or in three.
TEST(PerMessageDeflate, TheCapIsExactAndTheMessageWhole) {
  // client_no_context_takeover makes every compressed message stand alone, so a fresh receiver for
  // each run can inflate output from this one shared sender.
  auto sender = negotiated("permessage-deflate; client_max_window_bits=15; client_no_context_takeover");
  std::mt19937 rng(1009);
  for (size_t n : {1, 1000, 100000, 3000000}) {
    Bytes message(n);
    // Mostly runs, so a little input becomes much output and the message grows many times.
    for (size_t i = 0; i < n; ++i) message[i] = i % 997 == 0 ? static_cast<uint8_t>(rng()) : 'q';
    const Bytes compressed = sender->compress(message).value();
    for (size_t frames : {1, 3}) {
      // A cap of n must let the message through and a cap of n - 1 must fail with 1009. For n = 1
      // the second cap is 0.
      for (uint64_t cap : {uint64_t{n}, uint64_t{n - 1}}) {
        SCOPED_TRACE(testing::Message() << n << " bytes, " << frames << " frames, cap " << cap);
        auto receiver = negotiated("permessage-deflate; server_no_context_takeover");
        receiver->setMaximumInflatedSize(cap);
        Bytes out;
        std::optional<int> failure;
        // Feeding stops at the first error, and the bytes inflated so far are no longer checked.
        for (size_t f = 0; f < frames && !failure; ++f) {
          // Frame f covers [size*f/frames, size*(f+1)/frames). For 100 bytes in 3 frames that
          // gives 0..33, 33..66 and 66..100, so no byte is lost or repeated.
          const size_t from = compressed.size() * f / frames, to = compressed.size() * (f + 1) / frames;
          // Only the last piece passes fin as true.
          auto part = receiver->decompress(Bytes(compressed.begin() + from, compressed.begin() + to), f + 1 == frames);
          if (auto* error = std::get_if<qor::WSError>(&part)) {
            failure = error->code();
          } else {
            const Bytes& bytes = std::get<Bytes>(part);
            out.insert(out.end(), bytes.begin(), bytes.end());
          }
        }
        if (cap == n) {
          EXPECT_FALSE(failure);
          EXPECT_EQ(out, message);
        } else {
          EXPECT_EQ(failure, 1009);
        }
      }
    }
  }
}

TEST(PerMessageDeflate, FailsWithoutAnInflaterAndSendsPlainWithoutADeflater) {
  // A handler that never had load called has no inflater, so decompress reports 1007 instead of
  // returning bytes.
  WSCompression none;
  auto result = none.decompress(hex("f248cdc9c90700"), true);
  ASSERT_TRUE(std::holds_alternative<qor::WSError>(result));
  EXPECT_EQ(std::get<qor::WSError>(result).code(), 1007);
  // A bare name sets up only an inflater, so there is nothing to compress with and the result is
  // empty.
  EXPECT_FALSE(negotiated("permessage-deflate")->compress(platform::bytesFromString("x")));
}

}  // namespace
