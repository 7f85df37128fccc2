/*
 * Turns the demo's argument list into DemoOptions in two passes. The loop reads each option and
 * its value and refuses unknown options and malformed values at once. The checks after the loop
 * refuse combinations that do not fit, and they test an external server's URLs, key and CA file by
 * actually parsing, using or loading them. checkOptionsForMode runs later, once the mode is known,
 * and judges the PIN against that mode. Every refusal returns nullopt or false and writes its
 * reason into `error`.
 */
#include "tools/demo/DemoOptions.h"

#include <filesystem>

#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/platform/Base64.h"
#include "qor/platform/URL.h"
#include "qor/platform/http/URLSession.h"

namespace demo {

namespace {

// The reason the text is not an absolute URL of that scheme, or empty.
std::string urlProblem(const std::string& option, const std::string& text, const char* scheme) {
  // Checks only that the text parses and that its scheme matches exactly. Host and port are not
  // looked at.
  auto url = platform::URL::parse(text);
  if (!url) return option + " takes a URL such as " + scheme + "://host:port, not '" + text + "'";
  if (url->scheme() != scheme) {
    return option + " takes an " + scheme + " URL (the SDK talks to the server over " +
           (std::string(scheme) == "wss" ? "TLS" : "HTTPS") + " only), not '" + text + "'";
  }
  return {};
}

std::string serverKeyProblem(const std::string& text) {
  // Decoding first separates text that is not Base64 at all from Base64 that is not a usable key,
  // so each case gets its own message.
  if (!platform::base64Decode(text)) return "--server-key is not Base64";
  // The key must seal a header, which is all the SDK does with it.
  auto key = qor::QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(text);
  // Sealing three sample bytes shows that the restored key can really encrypt, not just that it
  // parsed. Either failure gives the same message.
  if (!key || !qor::QORCryptUtilsAsymmetric::encryptData(platform::Bytes{1, 2, 3}, key)) {
    return "--server-key is not an RSA public key (the Base64 of its SubjectPublicKeyInfo DER)";
  }
  return {};
}

std::string caProblem(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw. A missing path, a directory or an unreadable path all
  // count as "no such file".
  if (!std::filesystem::is_regular_file(path, ec)) return "--ca: no such file: " + path;
  // A new session is used only to try loading the file, and a false result is reported as the file
  // holding no PEM certificate.
  if (!platform::URLSession::create()->addTrustAnchorCertificates(path)) {
    return "--ca: " + path + " holds no PEM certificate";
  }
  return {};
}

}  // namespace

std::string usage() {
  return "usage: qor_demo [options]\n"
         "  --transport https|websocket  the road of the client actions (default https); websocket stores\n"
         "                               the server's WebSocket URL, with HTTPS as the fallback\n"
         "  --server URL                 use this server instead of starting the reference server\n"
         "  --server-key BASE64          its RSA public key (SubjectPublicKeyInfo DER); needed with --server\n"
         "  --ca FILE                    a PEM CA to trust for it\n"
         "  --websocket-url URL          its WebSocket endpoint (for --transport websocket)\n"
         "  --session ID                 with --server: a session identifier that it pushed (repeatable);\n"
         "                               interactively the demo also asks for more\n"
         "  --linking-code CODE          with --server: the linking code of a tenant to link\n"
         "  --pin DIGITS                 the PIN the script types (default 2580)\n"
         "  --verbose                    show each exchange (action, transport, outcome) as it happens,\n"
         "                               and the JSON text handed to the cross-platform module\n"
         "  --interactive | --scripted   choose the mode (default: interactive with a terminal)\n"
         "  --skip-authorization         ask for the transactions but do not authorize them\n"
         "  --refserver FILE             the reference server's script\n";
}

std::optional<DemoOptions> parseOptions(const std::vector<std::string>& args, std::string& error, bool& help) {
  DemoOptions options;
  // This exact text is compared again after the loop to tell whether --refserver was given, so the
  // two must stay equal. Passing --refserver with this same path counts as not passing it.
  options.refserverScript = QOR_SOURCE_DIR "/tools/refserver/refserver.py";
  help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the value and moves i past it, so the loop does not read the
    // value as an option. With no argument left, for example ["--pin"], it writes "--pin needs a
    // value".
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      help = true;
      // Returns at once with help set and `error` untouched. Arguments after --help are not read;
      // those before it have already passed their checks.
      return std::nullopt;
    } else if (arg == "--transport") {
      auto v = value();
      if (!v) return std::nullopt;
      if (*v == "https") {
        options.transport = DemoOptions::Transport::https;
      } else if (*v == "websocket") {
        options.transport = DemoOptions::Transport::websocket;
      } else {
        error = "--transport takes https or websocket";
        return std::nullopt;
      }
    } else if (arg == "--server" || arg == "--server-key" || arg == "--ca" || arg == "--websocket-url" ||
               arg == "--refserver") {
      auto v = value();
      if (!v) return std::nullopt;
      // These five options take any value, an empty one included, at this point. The checks after
      // the loop reject an empty or malformed value where it matters.
      if (arg == "--server") options.server = v;
      if (arg == "--server-key") options.serverKey = v;
      if (arg == "--ca") options.caPath = v;
      if (arg == "--websocket-url") options.webSocketURL = v;
      if (arg == "--refserver") options.refserverScript = *v;
    } else if (arg == "--session") {
      auto v = value();
      if (!v) return std::nullopt;
      // At most 18 digits: the largest 18-digit number is below the int64 maximum of about
      // 9.22e18, so stoll cannot overflow. Leading zeros pass, so "007" becomes 7.
      const bool digits = !v->empty() && v->size() <= 18 && v->find_first_not_of("0123456789") == std::string::npos;
      if (!digits) {
        error = "--session takes a session identifier (digits)";
        return std::nullopt;
      }
      options.sessions.push_back(std::stoll(*v));
    } else if (arg == "--linking-code" || arg == "--pin") {
      auto v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      if (arg == "--linking-code") options.linkingCode = v;
      if (arg == "--pin") {
        // Only the characters are checked here: "12a4" is refused, but any length passes. The
        // length is judged per mode in checkOptionsForMode.
        if (v->find_first_not_of("0123456789") != std::string::npos) {
          error = "--pin takes digits (0-9) only";
          return std::nullopt;
        }
        options.pin = *v;
        // Records that --pin appeared even when its value equals the default, so the interactive
        // mode can still report it as ignored.
        options.pinGiven = true;
      }
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--interactive" || arg == "--scripted") {
      // The same flag given twice is accepted. Only the two flags together, in either order, are
      // refused.
      if (options.interactive && *options.interactive != (arg == "--interactive")) {
        error = "--interactive and --scripted exclude each other";
        return std::nullopt;
      }
      options.interactive = arg == "--interactive";
    } else if (arg == "--skip-authorization") {
      options.skipAuthorization = true;
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  const bool websocket = options.transport == DemoOptions::Transport::websocket;
  auto refuse = [&](std::string why) -> std::optional<DemoOptions> {
    error = std::move(why);
    return std::nullopt;
  };
  // Without --server the reference server supplies its own key, CA, sessions and linking code, so
  // options that describe another server are refused.
  if (!options.server) {
    if (!options.sessions.empty() || options.linkingCode) {
      return refuse("--session and --linking-code need --server (the reference server makes its own)");
    }
    if (options.serverKey || options.caPath || options.webSocketURL) {
      return refuse("--server-key, --ca and --websocket-url describe another server: they need --server (the demo "
                    "trusts the reference server it starts by itself)");
    }
  } else {
    if (options.refserverScript != QOR_SOURCE_DIR "/tools/refserver/refserver.py") {
      return refuse("--refserver names the reference server, which --server replaces");
    }
    // The cheap presence checks come first. URL parsing, key decoding and file reading run only
    // once the combination itself is valid.
    if (!options.serverKey) return refuse("--server needs --server-key");
    if (websocket && !options.webSocketURL) return refuse("--transport websocket with --server needs --websocket-url");
    if (!websocket && options.webSocketURL) return refuse("--websocket-url needs --transport websocket");
    if (auto why = urlProblem("--server", *options.server, "https"); !why.empty()) return refuse(why);
    if (options.webSocketURL) {
      if (auto why = urlProblem("--websocket-url", *options.webSocketURL, "wss"); !why.empty()) return refuse(why);
    }
    if (auto why = serverKeyProblem(*options.serverKey); !why.empty()) return refuse(why);
    if (options.caPath) {
      if (auto why = caProblem(*options.caPath); !why.empty()) return refuse(why);
    }
  }
  return options;
}

bool checkOptionsForMode(const DemoOptions& options, bool interactive, std::string& error,
                         std::vector<std::string>& notes) {
  if (interactive) {
    // Interactive mode never refuses: an explicit --pin only adds a note.
    if (options.pinGiven) notes.push_back("--pin is ignored: interactively you type the PIN yourself");
    return true;
  }
  // Every PIN screen of the reference server's transactions takes four digits (the native pad, and
  // the cross-platform module's PIN length). Another server's module may ask for another length, so
  // there a PIN screen that cannot take the PIN is skipped with the reason instead.
  if (!options.server && !options.skipAuthorization && options.pin.size() != kNativePadDigits) {
    error = "--pin must have " + std::to_string(kNativePadDigits) +
            " digits: every PIN screen of the reference server's transactions takes " +
            std::to_string(kNativePadDigits);
    return false;
  }
  return true;
}

}  // namespace demo
