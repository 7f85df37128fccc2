// The demo's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace demo {

struct DemoOptions {
  enum class Transport { https, websocket };

  Transport transport = Transport::https;
  // Another server instead of the local reference server: its address, its RSA public key (Base64 of
  // SubjectPublicKeyInfo DER), a CA to trust for it and its WebSocket URL.
  std::optional<std::string> server;
  std::optional<std::string> serverKey;
  std::optional<std::string> caPath;
  std::optional<std::string> webSocketURL;
  // With --server: the session identifiers that the server pushed and the linking code it gave
  // (the reference server makes both itself).
  std::vector<int64_t> sessions;
  std::optional<std::string> linkingCode;
  // What the script types on a PIN pad or in the cross-platform module.
  std::string pin = "2580";
  bool pinGiven = false;
  bool verbose = false;
  // nullopt: interactive exactly when a terminal is attached.
  std::optional<bool> interactive;
  // Runs every step but the authorizations themselves (their transactions are still asked for).
  bool skipAuthorization = false;
  std::string refserverScript;
};

// The number of digits the native PIN pad takes: its layout has four slots.
inline constexpr size_t kNativePadDigits = 4;

// The options; nullopt with a message in `error`, or with `help` set for --help. Every value is
// checked here, before anything starts: the URLs parse and have the right scheme, the server key is
// an RSA public key, the CA file holds PEM certificates, and options that contradict each other are
// refused.
std::optional<DemoOptions> parseOptions(const std::vector<std::string>& args, std::string& error, bool& help);
// What the mode makes of the options: a refusal (the reason in `error`, false) for a --pin that no
// screen of the run can take, and in `notes` the options the mode ignores.
bool checkOptionsForMode(const DemoOptions& options, bool interactive, std::string& error,
                         std::vector<std::string>& notes);
std::string usage();

}  // namespace demo
