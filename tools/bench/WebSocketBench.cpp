// The frame codec's masking and per-message deflate's inflate against memory bandwidth and raw zlib.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "qor/common/websocket/compression/WSCompression.h"
#include "qor/common/websocket/framer/FrameReader.h"
#include "qor/common/websocket/framer/WSFramer.h"
#include "tools/bench/BenchSupport.h"

namespace qorbench {
namespace {

using platform::Bytes;

// 65536 is one more than the largest 16-bit payload length, so every frame here needs the 8-byte
// extended length.
constexpr size_t kFramePayload = 64 * 1024;

// Built once: byte i is i*31+7 truncated to 8 bits, a repeating pattern rather than one repeated
// value.
const Bytes& framePayload() {
  static const Bytes payload = [] {
    Bytes b(kFramePayload);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
    return b;
  }();
  return payload;
}

void maskFrameProject(benchmark::State& state) {
  // A client framer, so each written frame is masked.
  auto framer = qor::WSFramer::create(/*isServer=*/false);
  for (auto _ : state) {
    Bytes frame = framer->createWriteFrame(qor::FrameOpCode::binaryFrame, framePayload(), false);
    // 2 base header bytes + 8 extended-length bytes + 4 mask-key bytes + 65536 payload bytes =
    // 65550.
    if (!check(frame.size() == kFramePayload + 2 + 8 + 4, "frame")) break;
    // Keeps the compiler from treating the built frame as unused.
    benchmark::DoNotOptimize(frame.data());
  }
  // Throughput counts payload bytes only, not the 14 header bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramePayload));
}

// The floor for touching every payload byte once: a plain copy of the same 64 KiB.
void maskFrameMemcpy(benchmark::State& state) {
  Bytes out(kFramePayload);
  for (auto _ : state) {
    std::memcpy(out.data(), framePayload().data(), kFramePayload);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramePayload));
}

// The plain word-wise XOR of the payload into a buffer that already exists.
void maskFrameXor64(benchmark::State& state) {
  Bytes out(kFramePayload);
  // Any 8-byte key costs the same; only the word-wise XOR is measured.
  const uint64_t mask = 0x0123456789abcdefULL;
  for (auto _ : state) {
    const uint8_t* in = framePayload().data();
    // 65536 is a multiple of 8, so no tail bytes remain. The memcpy calls load and store words
    // without any alignment requirement.
    for (size_t i = 0; i < kFramePayload; i += 8) {
      uint64_t word;
      std::memcpy(&word, in + i, 8);
      word ^= mask;
      std::memcpy(out.data() + i, &word, 8);
    }
    // Makes the stores to out count as observed, so the loop is not removed.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramePayload));
}

// A server reading a client's masked frame.
void unmaskFrameProject(benchmark::State& state) {
  // Built once before the loop, so only parsing and unmasking are timed.
  const Bytes frame = qor::WSFramer::frameBytes(true, qor::FrameOpCode::binaryFrame, framePayload(), false);
  // Server rules, under which incoming frames are expected to be masked.
  const qor::FrameRules rules{/*isServer=*/true};
  for (auto _ : state) {
    auto event = qor::readFrame(frame.data(), frame.size(), rules);
    auto* read = event.as<qor::ProcessEvent::ProcessedFrame>();
    if (!check(read && read->frame.payload.size() == kFramePayload, "frame read")) break;
    benchmark::DoNotOptimize(read->frame.payload.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramePayload));
}

// --- inflate -------------------------------------------------------------------------------------

constexpr size_t kInflated = 1 << 20;

// JSON-like text with varying numbers: compresses about as well as the messages it stands for.
const Bytes& inflatedMessage() {
  static const Bytes text = [] {
    Bytes b;
    uint32_t x = 12345;
    while (b.size() < kInflated) {
      // A linear congruential step that wraps modulo 2^32 gives a fixed sequence, so every run
      // compresses the same text.
      x = x * 1103515245u + 12345u;
      char record[96];
      // The longest possible record is 45 bytes, well inside the 96-byte buffer, so n is never cut
      // short.
      const int n = std::snprintf(record, sizeof record, "{\"id\":%u,\"amount\":%u.%02u,\"state\":\"%s\"},",
                                  x % 100000, (x >> 8) % 5000, x % 100, (x & 1) ? "open" : "done");
      b.insert(b.end(), record, record + n);
    }
    // Cuts the last record short so the message is exactly 1 MiB, 1048576 bytes.
    b.resize(kInflated);
    return b;
  }();
  return text;
}

// One message as a peer sends it: raw deflate, sync-flushed, without the 00 00 FF FF tail.
const Bytes& deflatedMessage() {
  static const Bytes deflated = [] {
    z_stream s{};
    // Window bits -15 select raw deflate with a 32 KiB window and no zlib header or checksum, the
    // form permessage-deflate carries.
    check(deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK, "deflateInit2");
    // deflateBound covers the compressed data; the 16 spare bytes leave room for the sync flush's
    // empty block.
    Bytes out(deflateBound(&s, kInflated) + 16);
    s.next_in = const_cast<Bytef*>(inflatedMessage().data());
    s.avail_in = static_cast<uInt>(kInflated);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // With enough output space, one Z_SYNC_FLUSH call takes all the input and ends on a byte
    // boundary with the 00 00 FF FF marker.
    check(deflate(&s, Z_SYNC_FLUSH) == Z_OK && s.avail_in == 0, "deflate");
    // Drops the unused space and then the 4 marker bytes, which a sender strips from each message.
    out.resize(out.size() - s.avail_out - 4);
    deflateEnd(&s);
    return out;
  }();
  return deflated;
}

void inflateProject(benchmark::State& state) {
  qor::WSCompression compression;
  // The offer says the server resets its context for each message, which matches a message
  // compressed from a fresh stream.
  compression.load({{"Sec-WebSocket-Extensions", "permessage-deflate; server_no_context_takeover"}});
  check(compression.isNegotiated(), "negotiation");
  for (auto _ : state) {
    // The whole message arrives as one final piece, so the decompressor sees it complete.
    auto result = compression.decompress(deflatedMessage(), /*isFinal=*/true);
    auto* bytes = std::get_if<Bytes>(&result);
    if (!check(bytes && bytes->size() == kInflated, "inflate")) break;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInflated));
}

// Raw zlib with the answer's size known: one call into a buffer that already exists.
void inflateZlib(benchmark::State& state) {
  z_stream s{};
  check(inflateInit2(&s, -15) == Z_OK, "inflateInit2");
  // A copy, so appending the marker leaves the shared message unchanged.
  Bytes input = deflatedMessage();
  input.insert(input.end(), {0x00, 0x00, 0xFF, 0xFF});
  // One byte beyond the expected size, so a longer output would show up as a wrong size rather
  // than fill the buffer exactly.
  Bytes out(kInflated + 1);
  for (auto _ : state) {
    // Starts each iteration from a fresh state while keeping the window memory allocated by
    // inflateInit2.
    inflateReset(&s);
    s.next_in = input.data();
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // The restored marker lets this single call finish all output with Z_OK.
    const int rc = inflate(&s, Z_SYNC_FLUSH);
    if (!check(rc == Z_OK && out.size() - s.avail_out == kInflated, "inflate")) break;
  }
  inflateEnd(&s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInflated));
}

}  // namespace

BENCHMARK(maskFrameProject)->Name("mask_frame.project");
BENCHMARK(maskFrameMemcpy)->Name("mask_frame.memcpy");
BENCHMARK(maskFrameXor64)->Name("mask_frame.xor64");
BENCHMARK(unmaskFrameProject)->Name("unmask_frame.project");
BENCHMARK(inflateProject)->Name("inflate.project")->Unit(benchmark::kMicrosecond);
BENCHMARK(inflateZlib)->Name("inflate.zlib")->Unit(benchmark::kMicrosecond);

}  // namespace qorbench
