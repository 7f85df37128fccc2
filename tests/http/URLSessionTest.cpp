// The URL session against the reference server's echo endpoint over TLS on loopback: what reaches
// the wire, connection reuse, time-outs, certificate checks and the URL error codes.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "qor/platform/Base64.h"
#include "qor/platform/Json.h"
#include "qor/platform/http/HTTPFieldName.h"
#include "qor/platform/http/URLError.h"
#include "qor/platform/http/URLSession.h"
#include "tests/http/support/RefServer.h"

namespace {

using platform::Bytes;
using platform::Json;
using platform::OptBytes;
using platform::URL;
using platform::URLRequest;
using platform::URLSession;

// Gathers what a completion call delivered, so a test can assert on data, response and error
// together after run returns; calls counts the completions, which catches a handler invoked twice.
struct Outcome {
  OptBytes data;
  std::optional<platform::HTTPURLResponse> response;
  std::optional<platform::Error> error;
  std::thread::id thread;
  int calls = 0;

  // Parses with exceptions off, so a body that is not JSON does not throw; a task with no data
  // gives a null Json.
  Json json() const { return data ? Json::parse(data->begin(), data->end(), nullptr, false) : Json(); }
  // Zero stands for success, so tests can compare codes directly, as the trust test does with 0.
  int64_t errorCode() const { return error ? error->code : 0; }
  // libcurl's own words on the failure.
  std::string detail() const {
    // Reads the "detail" entry of the error's userInfo. Without an error, without the entry or
    // with a non-string value, it gives an empty string.
    const Json* text = error ? platform::member(error->userInfo, "detail") : nullptr;
    return text && text->is_string() ? text->get<std::string>() : std::string();
  }
};

// Runs one data task and waits for its completion (and a little longer, to see a second call).
Outcome run(URLSession& session, URLRequest request, std::chrono::seconds limit = std::chrono::seconds(30)) {
  // The handler runs on the session thread and writes under this mutex; the waits at the end read
  // under the same mutex.
  std::mutex mutex;
  std::condition_variable cv;
  Outcome outcome;
  // The handler is called on another thread (see CompletesOnTheSessionThreadOnce), so it writes
  // every field under the lock and wakes the waiter after each call.
  auto task = session.dataTask(std::move(request), [&](OptBytes data, auto response, auto error) {
    std::lock_guard lock(mutex);
    outcome.data = std::move(data);
    outcome.response = std::move(response);
    outcome.error = std::move(error);
    outcome.thread = std::this_thread::get_id();
    ++outcome.calls;
    cv.notify_all();
  });
  task->resume();
  task->resume();  // a second resume must not send the request again
  std::unique_lock lock(mutex);
  // Waits for the first completion or until limit. On a time-out, outcome stays empty with calls
  // 0, and the caller's assertions then report that.
  cv.wait_for(lock, limit, [&] { return outcome.calls > 0; });
  // The extra 50 ms gives a stray second completion the time to show up as calls == 2 before the
  // outcome is returned.
  cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return outcome.calls > 1; });
  return outcome;
}

// The URLRequest is built from whatever URL::parse gives back.
URLRequest requestFor(const std::string& url) { return URLRequest(URL::parse(url)); }

// One reference server serves every test of the suite. Each test gets a fresh session that trusts
// that server's CA.
class URLSessionTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. A server that failed to start is caught in each test
  // by the running() assertion in SetUp.
  static void SetUpTestSuite() { server_ = new qortest::RefServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->running());
    session_ = URLSession::create();
    // A session from create() knows only the system store, which lacks the test CA (see
    // RefusesServersItDoesNotTrust). Without this anchor every request below would end with
    // kURLErrorServerCertificateUntrusted.
    ASSERT_TRUE(session_->addTrustAnchorCertificates(server_->caPath()));
  }
  // The query selects what the echo server does. For example, echo("?status=404") gives host() +
  // "/test/echo?status=404", and the server answers with that status.
  std::string echo(const std::string& query = "") { return server_->host() + "/test/echo" + query; }

  static qortest::RefServer* server_;
  std::shared_ptr<URLSession> session_;
};
// The pointer is null outside SetUpTestSuite and TearDownTestSuite.
qortest::RefServer* URLSessionTest::server_ = nullptr;

// The header fields the server saw with that name (case-insensitive), in order.
std::vector<std::string> fieldsNamed(const Json& echo, const std::string& name) {
  // The echo reply lists header fields as [name, value] pairs. Names are compared with
  // fieldNamesEqual, so "content-type" also matches "Content-Type", and repeated fields keep the
  // order in which the server saw them.
  std::vector<std::string> values;
  for (const auto& field : echo["headers"]) {
    if (platform::fieldNamesEqual(field[0].get<std::string>(), name)) values.push_back(field[1]);
  }
  return values;
}

// On each pass, the echo must have seen exactly the set method, the set body and the set fields,
// with a 200 status and one completion.
TEST_F(URLSessionTest, SendsMethodHeadersAndBodyAsSet) {
  struct Case {
    std::string method;
    OptBytes body;
  };
  // In this order on one session, each task gets the handle of the one before: nothing of an
  // earlier method or body may stay with it.
  const Case cases[] = {
      {"GET", std::nullopt},
      {"POST", platform::bytesFromString(R"({"a":1})")},
      {"GET", std::nullopt},
      {"POST", Bytes{}},
      {"PUT", platform::bytesFromString("put body")},
      {"DELETE", std::nullopt},
      {"GET", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + (c.body ? " with " + std::to_string(c.body->size()) + " bytes" : " without body"));
    URLRequest request = requestFor(echo());
    request.setHTTPMethod(c.method);
    // Together with the next line, this must reach the server as a single field
    // "application/json,text/plain".
    request.addValue("application/json", "Content-Type");
    request.addValue("text/plain", "content-type");  // one field, comma-joined
    request.addValue("first", "X-Order-A");
    request.addValue("second", "X-Order-B");
    // A nullopt body and an empty Bytes body are separate cases; both must arrive as an empty
    // body, which value_or(Bytes{}) below checks.
    request.setHTTPBody(c.body);
    Outcome outcome = run(*session_, request);
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.calls, 1);
    Json seen = outcome.json();
    EXPECT_EQ(seen["method"], c.method);
    EXPECT_EQ(fieldsNamed(seen, "Content-Type"), std::vector<std::string>{"application/json,text/plain"});
    // libcurl can add "Expect: 100-continue" to uploads; no Expect field may reach the server,
    // whatever the method or body.
    EXPECT_EQ(fieldsNamed(seen, "Expect"), std::vector<std::string>{});
    // The echo returns the body base64-encoded inside its JSON; a body that fails to decode fails
    // the case.
    auto body = platform::base64Decode(seen["body"].get<std::string>());
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, c.body.value_or(Bytes{}));
    // The fields keep the order in which they were added.
    std::vector<std::string> order;
    for (const auto& field : seen["headers"]) {
      std::string name = field[0];
      if (name.starts_with("X-Order")) order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"X-Order-A", "X-Order-B"}));
  }
}

// Caller-added Content-Length or Transfer-Encoding values must not reach the wire. The server must
// see the length of the real body, 17 bytes for {"sealed":"body"}, and no chunked encoding.
TEST_F(URLSessionTest, FramesTheBodyItselfWhateverFieldsTheCallerAdds) {
  const std::pair<const char*, const char*> fields[] = {
      {"Content-Length", "3"},
      {"content-length", "100000"},
      {"Transfer-Encoding", "chunked"},
  };
  const Bytes body = platform::bytesFromString(R"({"sealed":"body"})");
  for (const auto& [name, value] : fields) {
    SCOPED_TRACE(std::string(name) + ": " + value);
    URLRequest request = requestFor(echo());
    request.setHTTPMethod("POST");
    request.addValue(value, name);
    request.setHTTPBody(body);
    // If a Content-Length such as 100000 reached the server, it would wait for bytes that never
    // come; the 5 s limit keeps that case short.
    Outcome outcome = run(*session_, request, std::chrono::seconds(5));
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    Json seen = outcome.json();
    EXPECT_EQ(fieldsNamed(seen, "Content-Length"), std::vector<std::string>{std::to_string(body.size())});
    EXPECT_TRUE(fieldsNamed(seen, "Transfer-Encoding").empty());
    EXPECT_EQ(platform::base64Decode(seen["body"].get<std::string>()), OptBytes(body));
  }
}

// setAllHTTPHeaderFields drops X-Old, which was added earlier. Of the two spellings of X-New, a
// single field arrives with "2", the later value.
TEST_F(URLSessionTest, ReplacingAllFieldsDropsTheEarlierOnes) {
  URLRequest request = requestFor(echo());
  request.addValue("old", "X-Old");
  request.setAllHTTPHeaderFields({{"X-New", "1"}, {"x-new", "2"}});
  Json seen = run(*session_, request).json();
  EXPECT_TRUE(fieldsNamed(seen, "X-Old").empty());
  EXPECT_EQ(fieldsNamed(seen, "X-New"), std::vector<std::string>{"2"});
}

// A 4xx or 5xx status is not an error here: the completion gets the response and the echoed body,
// and no error.
TEST_F(URLSessionTest, HandsOnEveryHTTPStatusWithItsBodyAndNoError) {
  for (int status : {201, 400, 404, 500}) {
    SCOPED_TRACE(status);
    Outcome outcome = run(*session_, requestFor(echo("?status=" + std::to_string(status))));
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, status);
    EXPECT_EQ(outcome.json()["method"], "GET");
    // The lookup uses a lower-case name, so finding the server's Content-Type shows that the
    // response's field lookup ignores case.
    EXPECT_EQ(outcome.response->valueForHTTPHeaderField("content-type"), "application/json");
  }
}

// The echo reports an id for the connection it answered on. The same id across three tasks shows
// that the session kept the connection open between them.
TEST_F(URLSessionTest, ReusesTheConnectionForLaterTasks) {
  std::vector<int> connections;
  for (int i = 0; i < 3; ++i) connections.push_back(run(*session_, requestFor(echo())).json()["connection"]);
  EXPECT_EQ(connections[0], connections[1]);
  EXPECT_EQ(connections[1], connections[2]);

  // Another session has its own connections.
  auto other = URLSession::create();
  other->addTrustAnchorCertificates(server_->caPath());
  EXPECT_NE(run(*other, requestFor(echo())).json()["connection"], connections[0]);
}

// The recorded thread must be a real thread other than the test's own, and the handler must run
// exactly once.
TEST_F(URLSessionTest, CompletesOnTheSessionThreadOnce) {
  Outcome outcome = run(*session_, requestFor(echo()));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_NE(outcome.thread, std::this_thread::get_id());
  EXPECT_NE(outcome.thread, std::thread::id());
}

TEST_F(URLSessionTest, TimeOutIsAnIdleTimeNotATotal) {
  session_->setTimeoutIntervalForRequest(2.0);  // room for a slow TLS handshake under the sanitizers
  auto started = std::chrono::steady_clock::now();
  // ?delay=8 keeps the server silent for 8 s, longer than the 2 s idle limit. The task must
  // therefore end close to 2 s, well inside the 6000 ms bound.
  Outcome stalled = run(*session_, requestFor(echo("?delay=8")));
  EXPECT_EQ(stalled.errorCode(), platform::kURLErrorTimedOut);
  EXPECT_EQ(stalled.detail(), "no byte moved for 2 s, the request's time-out");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(6000));
  // A timed-out task delivers neither data nor a response, only the error.
  EXPECT_FALSE(stalled.data);
  EXPECT_FALSE(stalled.response);

  // Six seconds in all, but bytes keep coming every 0.6 s: no time-out. The longer idle time leaves
  // room for a connect and handshake that a loaded machine under the sanitizers slows down.
  session_->setTimeoutIntervalForRequest(4.0);
  Outcome slow = run(*session_, requestFor(echo("?trickle=6&size=2000")));
  EXPECT_FALSE(slow.error) << slow.error->localizedDescription();
  // The echoed method shows that the whole trickled reply was parsed, with no error after about
  // six seconds.
  EXPECT_EQ(slow.json()["method"], "GET");

  // A request's own shorter time-out wins over the session's.
  session_->setTimeoutIntervalForRequest(60.0);
  URLRequest own = requestFor(echo("?delay=8"));
  // The session allows 60 s and the request 2 s; a time-out against the server's 8 s delay shows
  // that the smaller value applies.
  own.setTimeoutInterval(2.0);
  EXPECT_EQ(run(*session_, own).errorCode(), platform::kURLErrorTimedOut);
}

TEST_F(URLSessionTest, MapsFailuresToURLErrorCodes) {
  struct Case {
    const char* name;
    std::optional<URL> url;
    int64_t code;
    std::string detail;  // the start of libcurl's words
  };
  // Nothing listens on this port, so the connect is refused. libcurl's message names the port,
  // which is why the expected detail is built from this number.
  const std::string port = std::to_string(qortest::unusedLoopbackPort());
  const Case cases[] = {
      {"refused port", URL::parse("https://127.0.0.1:" + port + "/"), platform::kURLErrorCannotConnectToHost,
       "Failed to connect to 127.0.0.1 port " + port},
      {"unknown host", URL::parse("https://no-such-host.invalid/"), platform::kURLErrorCannotFindHost,
       "Could not resolve host: no-such-host.invalid"},
      {"no URL", std::nullopt, platform::kURLErrorBadURL, ""},
      {"unsupported scheme", URL::parse("ftp://127.0.0.1/file"), platform::kURLErrorUnsupportedURL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The optional URL goes straight into the request, so the "no URL" case passes nullopt and
    // must end with kURLErrorBadURL.
    Outcome outcome = run(*session_, URLRequest(c.url));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, platform::kURLErrorDomain);
    EXPECT_EQ(outcome.error->code, c.code);
    EXPECT_FALSE(outcome.error->localizedDescription().empty());
    // Only the start of libcurl's message is compared, and an empty expected detail accepts any
    // text.
    EXPECT_TRUE(outcome.detail().starts_with(c.detail)) << outcome.detail();
    EXPECT_FALSE(outcome.response);
    // Failing tasks also complete exactly once, and without a response.
    EXPECT_EQ(outcome.calls, 1);
  }
}

// A server must not downgrade the session from TLS to plain text by a redirect.
TEST_F(URLSessionTest, FollowsRedirectsToHttpsOnly) {
  // The same port as the TLS server but with the http scheme, so following a redirect here would
  // mean plain text.
  const std::string plain = "http://127.0.0.1:" + std::to_string(server_->port()) + "/test/echo";
  // The server answers 302 with this Location. A redirect to another https echo URL is followed,
  // and the final path, with ?size=1, shows that it was.
  Outcome followed = run(*session_, requestFor(echo("?status=302&location=" + echo() + "?size=1")));
  ASSERT_TRUE(followed.response) << followed.errorCode();
  EXPECT_EQ(followed.response->statusCode, 200);
  EXPECT_EQ(followed.json()["path"], "/test/echo?size=1");
  Outcome refused = run(*session_, requestFor(echo("?status=302&location=" + plain)));
  // The refused redirect ends the task with kURLErrorUnsupportedURL and no response, rather than
  // handing back the 302.
  EXPECT_EQ(refused.errorCode(), platform::kURLErrorUnsupportedURL) << "the redirect is not followed";
  EXPECT_FALSE(refused.response);
}

// Returns the CPU time used by the whole process, in seconds; for example, tv_sec 1 and tv_nsec
// 500000000 give 1.5. The test below uses it to spot a busy-looping session thread.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// failMultiCallsForTesting makes the session's libcurl multi-interface calls fail with the given
// code until CURLM_OK is set again.
TEST_F(URLSessionTest, AFailingMultiInterfaceEndsTheTasksInFlightWithoutSpinning) {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int64_t> codes;
  auto inFlight = session_->dataTask(requestFor(echo("?delay=3")), [&](OptBytes, auto, std::optional<platform::Error> error) {
    std::lock_guard lock(mutex);
    codes.push_back(error ? error->code : 0);
    cv.notify_all();
  });
  inFlight->resume();
  // The 200 ms pause gets the task under way against the 3 s delayed answer before the failure is
  // injected.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto failedAt = std::chrono::steady_clock::now();
  session_->failMultiCallsForTesting(CURLM_INTERNAL_ERROR);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !codes.empty(); }));
  }
  // Ending within 2 s of the failure, before the server's 3 s delay is over, shows that the
  // failure ended the task and the reply did not.
  EXPECT_LT(std::chrono::steady_clock::now() - failedAt, std::chrono::seconds(2)) << "before the server's answer";
  EXPECT_EQ(codes, std::vector<int64_t>{platform::kURLErrorUnknown});

  // Tasks started while the failure lasts end at once, and the loop waits instead of spinning.
  Outcome later = run(*session_, requestFor(echo()), std::chrono::seconds(5));
  ASSERT_TRUE(later.error);
  EXPECT_EQ(later.error->code, platform::kURLErrorUnknown);
  EXPECT_FALSE(later.error->localizedDescription().empty());
  // Over 600 ms of sleep, the process may use less than 0.3 s of CPU; a thread spinning on failing
  // multi calls would use close to the whole 0.6 s.
  const double cpuBefore = processCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_LT(processCpuSeconds() - cpuBefore, 0.3) << "the session thread spins";

  // CURLM_OK lifts the injected failure. The next task must then get a 200, so the same session
  // recovers without being recreated.
  session_->failMultiCallsForTesting(CURLM_OK);
  Outcome recovered = run(*session_, requestFor(echo()));
  ASSERT_TRUE(recovered.response) << recovered.errorCode();
  EXPECT_EQ(recovered.response->statusCode, 200);
}

TEST_F(URLSessionTest, RefusesServersItDoesNotTrust) {
  // The system's store does not know the test CA.
  auto plain = URLSession::create();
  // No anchor is added to this session, so the test server's certificate chain cannot be
  // completed.
  Outcome unknownIssuer = run(*plain, requestFor(echo()));
  EXPECT_EQ(unknownIssuer.errorCode(), platform::kURLErrorServerCertificateUntrusted);
  EXPECT_EQ(unknownIssuer.detail(), "SSL certificate problem: unable to get local issuer certificate");

  // A trusted CA, but a certificate for another name.
  qortest::RefServer elsewhere({"other.example"});
  ASSERT_TRUE(elsewhere.running());
  auto session = URLSession::create();
  ASSERT_TRUE(session->addTrustAnchorCertificates(elsewhere.caPath()));
  Outcome otherName = run(*session, requestFor(elsewhere.host() + "/test/echo"));
  EXPECT_EQ(otherName.errorCode(), platform::kURLErrorServerCertificateUntrusted);
  EXPECT_NE(otherName.detail().find("no alternative certificate subject name matches target host name '127.0.0.1'"),
            std::string::npos)
      << otherName.detail();

  // A CA file that does not exist makes addTrustAnchorCertificates return false.
  EXPECT_FALSE(session->addTrustAnchorCertificates("/nonexistent/ca.pem"));
}

// The session's connections share one parsed CA store: each new connection must still trust the
// session's anchors and nothing more.
TEST_F(URLSessionTest, EveryNewConnectionChecksTheServerAgainstTheSameTrust) {
  // A second server with a CA of its own, which session_ does not trust yet.
  qortest::RefServer untrusted;
  ASSERT_TRUE(untrusted.running());
  auto closing = [](const std::string& url) {
    URLRequest request = requestFor(url);
    // "Connection: close" makes each answer end its connection, so every request opens a new one
    // and verifies it again; the differing ids below confirm this.
    request.setValue("close", "Connection");
    return request;
  };
  std::vector<int> connections;
  // Trusted and untrusted servers alternate, so each new trusted connection follows a refused one:
  // a refusal must neither widen the shared trust nor break it.
  for (const bool trusted : {true, false, true, false, true}) {
    SCOPED_TRACE(trusted ? "trusted" : "untrusted");
    if (!trusted) {
      EXPECT_EQ(run(*session_, closing(untrusted.host() + "/test/echo")).errorCode(),
                platform::kURLErrorServerCertificateUntrusted);
      continue;
    }
    const Outcome outcome = run(*session_, closing(echo()));
    ASSERT_EQ(outcome.errorCode(), 0);
    connections.push_back(outcome.json()["connection"]);
  }
  // Different ids show that the trusted requests did not reuse a connection and were checked
  // afresh.
  EXPECT_NE(connections[0], connections[1]);
  EXPECT_NE(connections[1], connections[2]);

  // An anchor added after the first connections holds for the next one.
  ASSERT_TRUE(session_->addTrustAnchorCertificates(untrusted.caPath()));
  // The second server is now accepted, and the first one still is, so an added anchor extends the
  // trust rather than replacing it.
  EXPECT_EQ(run(*session_, closing(untrusted.host() + "/test/echo")).errorCode(), 0);
  EXPECT_EQ(run(*session_, closing(echo())).errorCode(), 0);
}

// Cancelling one task twice and a never-resumed task once must give exactly two completions, both
// kURLErrorCancelled.
TEST_F(URLSessionTest, CancelEndsATaskOnceWithCancelled) {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int64_t> codes;
  auto record = [&](OptBytes, auto, std::optional<platform::Error> error) {
    std::lock_guard lock(mutex);
    codes.push_back(error ? error->code : 0);
    cv.notify_all();
  };
  auto inFlight = session_->dataTask(requestFor(echo("?delay=3")), record);
  inFlight->resume();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  inFlight->cancel();
  inFlight->cancel();
  auto neverResumed = session_->dataTask(requestFor(echo()), record);
  // A task that was never resumed still completes when it is cancelled.
  neverResumed->cancel();
  std::unique_lock lock(mutex);
  cv.wait_for(lock, std::chrono::seconds(10), [&] { return codes.size() >= 2; });
  // The extra 100 ms wait lets a third completion, such as one from the repeated cancel, show up.
  cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return codes.size() > 2; });
  EXPECT_EQ(codes, (std::vector<int64_t>{platform::kURLErrorCancelled, platform::kURLErrorCancelled}));
}

TEST_F(URLSessionTest, DroppingASessionCancelsItsTasks) {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<int64_t> code;
  {
    // The session lives only in this block. Leaving the block drops the reference held here while
    // the 3 s request is still in flight.
    auto session = URLSession::create();
    session->addTrustAnchorCertificates(server_->caPath());
    session->dataTask(requestFor(echo("?delay=3")), [&](OptBytes, auto, std::optional<platform::Error> error) {
      std::lock_guard lock(mutex);
      code = error ? error->code : 0;
      cv.notify_all();
    })->resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::unique_lock lock(mutex);
  cv.wait_for(lock, std::chrono::seconds(5), [&] { return code.has_value(); });
  // The handler still runs after the session is gone, with kURLErrorCancelled.
  EXPECT_EQ(code, platform::kURLErrorCancelled);
}

}  // namespace
