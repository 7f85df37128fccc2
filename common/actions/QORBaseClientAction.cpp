/*
 * Runs one request and answer for an action. `start` builds the request, then hands the action to
 * its server task; the callback holds the action only weakly and passes the answer to the
 * two-argument `parseResponse`. That method opens the sealed body: Base64 first, then symmetric
 * decryption under `bodyKeyForResponse` and the header's IV. It then takes the status from the
 * response, or failing that from inside the body, and runs the checks. On failure it logs and
 * reports a mapped error; otherwise it stores the answer, calls `responseReceived` and reports
 * success. `openBody` and `failedCheck` back both the virtual hooks and the log line, so the log
 * can name the failing step by running them again.
 */
#include "qor/common/actions/QORBaseClientAction.h"

#include <utility>

#include "qor/common/actions/QORErrorParser.h"
#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/crypto/QORCryptUtilsSymmetric.h"
#include "qor/common/request/DictionaryQOR.h"
#include "qor/common/request/QORJsonByteObjectConverter.h"
#include "qor/common/transport/internal/FailedRequestLog.h"
#include "qor/platform/Base64.h"

namespace qor::inline v2 {

std::shared_ptr<QORBaseClientAction> QORBaseClientAction::create() {
  // Built with `new` rather than `std::make_shared` because the constructor is protected and
  // `make_shared` cannot reach it.
  return std::shared_ptr<QORBaseClientAction>(new QORBaseClientAction());
}

QORBaseClientAction::QORBaseClientAction() : serverTask_(QORServerTask::create()) {}

// Delegates to the default constructor first, so the server task exists before the sequence
// checker is set to bind on first use.
QORBaseClientAction::QORBaseClientAction(BoundOnFirstUse) : QORBaseClientAction() { QOR_BIND_ON_FIRST_USE(sequence_); }

std::weak_ptr<QORClientActionDataSource> QORBaseClientAction::dataSource() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return dataSource_;
}

void QORBaseClientAction::setDataSource(std::weak_ptr<QORClientActionDataSource> dataSource) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  dataSource_ = std::move(dataSource);
}

std::weak_ptr<QORClientActionDelegate> QORBaseClientAction::delegate() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return delegate_;
}

void QORBaseClientAction::setDelegate(std::weak_ptr<QORClientActionDelegate> delegate) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  delegate_ = std::move(delegate);
}

const std::shared_ptr<QORBaseRequest>& QORBaseClientAction::request() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return request_;
}

const std::shared_ptr<QORBaseResponse>& QORBaseClientAction::response() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return response_;
}

const std::shared_ptr<QORServerTask>& QORBaseClientAction::serverTask() const {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  return serverTask_;
}

void QORBaseClientAction::setServerTask(std::shared_ptr<QORServerTask> task) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  serverTask_ = std::move(task);
}

std::shared_ptr<QORBaseRequestHeader> QORBaseClientAction::createRequestHeader() {
  return QORBaseRequestHeader::create(actionType());
}

std::shared_ptr<QORBaseRequestData> QORBaseClientAction::createRequestData() {
  // A missing or already released data source gives request data with no nonce, and `failedCheck`
  // then refuses every answer, because `sent` is empty.
  auto source = dataSource_.lock();
  return QORBaseRequestData::create(source ? source->nonce() : std::nullopt);
}

std::shared_ptr<QORSecretKey> QORBaseClientAction::bodyKeyForResponse(const std::shared_ptr<QORBaseResponse>&) {
  // nullptr when no request with a header has been built yet; the response argument is unused here
  // but lets overrides choose a key per answer.
  return request_ && request_->header() ? request_->header()->symmetricKeyQOR() : nullptr;
}

void QORBaseClientAction::dropSecrets() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Only the header's keys and the stored answer are dropped; `request_` itself stays.
  if (request_ && request_->header()) request_->header()->dropKeys();
  response_.reset();
}

void QORBaseClientAction::start() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The owner may let the action go while it reports from inside `start`.
  auto self = shared_from_this();
  auto requestClass = this->requestClass();
  // A null request class leaves `request_` null; the task still runs, and `openBody` later fails
  // with "there is no answer to open".
  request_ = requestClass ? requestClass() : nullptr;
  if (request_) {
    // The header is set before the data, and `createRequestData` reads the data source's nonce at
    // this moment, so each `start` carries the nonce current then.
    request_->setHeader(createRequestHeader());
    request_->setRequestData(createRequestData());
  }
  std::weak_ptr<QORBaseClientAction> weak = self;
  // The callback captures only a weak pointer, so the callback alone never keeps the action alive.
  serverTask_->runClientAction(self, [weak](std::shared_ptr<QORBaseResponse> response,
                                            std::optional<platform::Error> error) {
    auto action = weak.lock();
    // An action freed before its answer arrives drops it, and its delegate hears no status.
    if (!action) return;
    // A sent request's answer comes on the main queue, and an action that ran elsewhere (the
    // device-information report) moves there with it.
    QOR_REBIND_IF_ON_MAIN_QUEUE(action->sequence_);
    action->parseResponse(response, error);
  });
}

namespace {

// The opened body of the action's answer, or nullopt with the step that failed in `failure`.
std::optional<platform::Json> openBody(QORBaseClientAction& action, const std::shared_ptr<QORBaseResponse>& response,
                                       std::string* failure) {
  // Records the reason only when the caller gave a place for it; the hook overload passes nullptr.
  auto fail = [failure](const char* why) -> std::optional<platform::Json> {
    if (failure) *failure = why;
    return std::nullopt;
  };
  const auto& request = action.request();
  if (!response || !request || !request->header()) return fail("there is no answer to open");
  if (!response->encryptedBody()) return fail("the answer has no sealed body (\"dataEncryptedResponse\")");
  auto sealed = QORCryptUtilsB64::decodeString(response->encryptedBody());
  if (!sealed) return fail("the answer's sealed body is not Base64");
  auto key = action.bodyKeyForResponse(response);
  auto plain = QORCryptUtilsSymmetric::decryptData(sealed, key, request->header()->nIV());
  if (!plain) return fail("the answer's body does not open under the key and IV it must be sealed with");
  std::optional<platform::Json> body;
  // For bodies that hold secrets, the response takes the secret members and the remainder becomes
  // the body; if conversion fails, `body` stays empty and the object check below reports it.
  if (response->bodyHoldsSecrets()) {
    auto secret = QORJsonByteObjectConverter::secretDictionaryFromData(plain);
    if (secret) {
      response->takeBodySecrets(*secret);
      body = plainRemainder(*secret);
    }
  } else {
    body = platform::JSONObjectWithData(plain->exposeSecret());
  }
  if (!body || !body->is_object()) return fail("the answer's opened body is not a JSON object");
  return body;
}

// The first check of the answer that fails, in the order they are made; nullopt when all pass.
std::optional<std::string> failedCheck(const std::shared_ptr<QORBaseRequest>& request,
                                       const std::optional<platform::Json>& decryptedBody,
                                       const std::optional<platform::Json>& status) {
  // The checks run in a fixed order (body, status, code, nonce), and the first to fail names the
  // cause.
  if (!decryptedBody) return "the answer's body did not open";
  if (!status) return std::string("the answer has no status");
  auto code = integerValueForKey(*status, "code");
  if (!code) return std::string("the answer's status has no code");
  if (*code != 0) {
    auto message = status->is_object() ? platform::stringMember(*status, "message") : std::nullopt;
    // For example, a code of 3 with message x gives "the answer's status code is 3: " followed by
    // the quoted x.
    return "the answer's status code is " + std::to_string(*code) + (message ? ": " + internal::jsonQuoted(*message) : "");
  }
  const platform::Json* nonceText = platform::member(*decryptedBody, "nonceQOR");
  if (!nonceText || !nonceText->is_string()) return std::string("the answer's body has no nonce (\"nonceQOR\")");
  auto received = platform::base64Decode(nonceText->get_ref<const std::string&>());
  const auto& data = request ? request->requestData() : nullptr;
  const platform::OptBytes sent = data ? data->nonce() : std::nullopt;
  // The nonce must be Base64 whose decoded bytes equal the bytes sent; an undecodable text or a
  // request without a nonce is refused too.
  if (!received || !sent || *received != *sent) return std::string("the answer's nonce is not the request's");
  return std::nullopt;
}

// One system-log line with the check the answer failed.
void logRefusedAnswer(QORBaseClientAction& action, const std::shared_ptr<QORBaseResponse>& response,
                      const std::optional<platform::Json>& decryptedBody, const std::optional<platform::Json>& status) {
  std::string cause;
  if (!decryptedBody) {
    // `openBody` runs again here only to fill `cause`; its result is thrown away.
    openBody(action, response, &cause);
  } else {
    // `failedCheck` can pass while an overriding `isErrorResponse` refused; the fallback text
    // covers that case.
    cause = failedCheck(action.request(), decryptedBody, status).value_or("the action's own check refused the answer");
  }
  internal::logFailedRequest(internal::actionSubject(action.actionType()), cause);
}

}  // namespace

std::optional<platform::Json> QORBaseClientAction::parseResponse(const std::shared_ptr<QORBaseResponse>& response) {
  return openBody(*this, response, nullptr);
}

bool QORBaseClientAction::isErrorResponse(const std::optional<platform::Json>& decryptedBody,
                                          const std::optional<platform::Json>& status) {
  // Default hook; it uses the request built by this action's own `start`.
  return failedCheck(request_, decryptedBody, status).has_value();
}

void QORBaseClientAction::parseResponse(const std::shared_ptr<QORBaseResponse>& response,
                                        const std::optional<platform::Error>& error) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // Keeps the action alive while the delegate hears the status and perhaps lets it go.
  auto self = shared_from_this();
  std::optional<platform::Json> body = parseResponse(response);
  // The outer status is read where the response keeps it; only one inside the body is copied out.
  static const std::optional<platform::Json> kNoStatus;
  // The static empty status keeps the pointer valid when there is no response.
  const std::optional<platform::Json>* status = response ? &response->status() : &kNoStatus;
  std::optional<platform::Json> statusInBody;
  if (!*status && body) {
    if (const platform::Json* inner = platform::member(*body, "status")) {
      // Copied out because `body` is moved into the response further down.
      statusInBody = *inner;
      status = &statusInBody;
    }
  }
  if (isErrorResponse(body, *status)) {
    // A failure that came with an error was logged where it was judged.
    if (!error) logRefusedAnswer(*this, response, body, *status);
    // The transport error's code picks the status; with no error, code 0 is parsed.
    reportStatus(QORErrorParser().parseErrorCode(error ? error->code : 0));
    return;
  }
  // The body is stored on the response and `response_` is set before the hook and the success
  // report, so both can read `response()`.
  if (response) response->setDecryptedBody(std::move(body));
  response_ = response;
  responseReceived(response);
  reportStatus(QORStatusSuccess);
}

void QORBaseClientAction::reportStatus(QORStatus status) {
  // A released delegate means the status goes nowhere.
  if (auto delegate = delegate_.lock()) delegate->clientActionFinishedWithStatus(shared_from_this(), status);
}

}  // namespace qor
