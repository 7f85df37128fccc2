/*
 * Defines the exported strings and writable integers that QORConstants.h declares. Each string is
 * a constant pointer to a literal, so neither the pointer nor its text can change, and it stays
 * valid for the whole process.
 */
#include "qor/sdk/QORConstants.h"

namespace qor::inline v2 {

const char* const QORAuthControllerOkChainType = "WAKEUP_AUTH_OK";
const char* const QORAuthControllerPinChainType = "WAKEUP_AUTH_PIN";
const char* const QORAuthControllerBiometricChainType = "WAKEUP_AUTH_BIOMETRIC_OK";
const char* const QORAuthControllerSetPinChainType = "WAKEUP_AUTH_SET_PIN";

const char* const QORUserAnswerOk = "YES";
const char* const QORUserAnswerCancel = "NO";

const char* const guiDataResponseTextKey = "argGuiText";
const char* const guiDataResponseHeaderKey = "argGuiHeader";
const char* const flutterScreenKey = "argGuiFlutterScreen";
const char* const flutterScreenPinKey = "pinLength";
const char* const flutterScreenTransactionDataKey = "argGuiData";
const char* const flutterScreenMainKey = "mainScreen";
const char* const flutterScreenDetailsKey = "detailsScreen";
const char* const flutterScreenFallbackKey = "fallbackScreen";
const char* const flutterScreenProgressKey = "progressScreen";
const char* const screenKey = "screen";
const char* const screenDataKey = "screenData";
const char* const authContentTypeKey = "authContentType";
const char* const faceIdUsageDescriptionKey = "NSFaceIDUsageDescription";
const char* const flutterViewControllerTitle = "FlutterViewController";
const char* const paymentDataAmountKey = "argAmount";
const char* const paymentDataCreditorAccountKey = "argCreditorAccount";
const char* const paymentDataCreditorBankKey = "argCreditorBank";

// Constant-initialised: nothing runs at load.
std::atomic<int32_t> topSafeAreaPadding{50};
// Constant initialization also means that code in other files reading these during its own static
// initialization already sees the values written here.
std::atomic<int32_t> bottomSafeAreaPadding{150};
std::atomic<int32_t> sidewardSafeAreaPadding{20};
// Host-app writes go through the atomics; the values here hold only until the first write.
std::atomic<int32_t> hashCodePrime{59};
std::atomic<int32_t> artifactType{1101};

}  // namespace qor
