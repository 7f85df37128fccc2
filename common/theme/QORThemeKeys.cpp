/*
 * Defines the member names a theme uses in its JSON forms. The first four name members of the
 * archive written and read by the theme's coder methods, plus the server object's logo field. The
 * rest are colour keys, each looked up in the theme's dictionary. The texts must match what the
 * server sends and what earlier archives hold, so renaming one makes every stored or sent value
 * under the old text unreadable.
 */
#include "qor/common/theme/QORThemeKeys.h"

namespace qor::inline v2 {

// Archive members: "logo" holds Base64 of the image file, "title" a text, "dictionary" the colour
// object.
const char* const QORThemeLogoKey = "logo";
const char* const QORThemeTitleKey = "title";
// Read from the server's theme object only, never written to the archive.
const char* const QORThemeLogoDataKey = "logoData";
const char* const QORThemeDictionaryKey = "dictionary";
// Colour keys start here; each value is looked up in the dictionary by getColorForKey.
const char* const QORThemeScreenBackgroundColorKey = "screenBackgroundColor";
const char* const QORThemeActivityIndicatorColor = "activityIndicatorColor";
const char* const QORThemeTitleTextColorKey = "titleTextColor";
const char* const QORThemeQuestionMarkColorKey = "questionMarkColor";
const char* const QORThemeTransactionTypeTextColorKey = "transactionTypeTextColor";
const char* const QORThemeInfoSectionTitleColorKey = "infoSectionTitleColor";
const char* const QORThemeInfoSectionValueColorKey = "infoSectionValueColor";
const char* const QORThemeFromTextColorKey = "fromTextColor";
const char* const QORThemeMessageTextColorKey = "messageTextColor";
// Colour keys for the authorization's information block and its buttons.
const char* const QORThemeAuthInfoBackgroundColorKey = "authInfoBackgroundColor";
const char* const QORThemeShowDetailsTextColorKey = "showDetailsTextColor";
const char* const QORThemeConfirmButtonBackgroundColorKey = "confirmButtonBackgroundColor";
const char* const QORThemeConfirmButtonTextColorKey = "confirmButtonTextColor";
const char* const QORThemeCancelButtonBackgroundColorKey = "cancelButtonBackgroundColor";
const char* const QORThemeCancelButtonTextColorKey = "cancelButtonTextColor";
// The confirmation set; the cancellation set below repeats the same seven roles under its own
// names.
const char* const QORThemeAuthConfirmationBackgroundColorKey = "authConfirmationBackgroundColor";
const char* const QORThemeAuthConfirmationTitleColorKey = "authConfirmationTitleColor";
const char* const QORThemeAuthConfirmationMessageColorKey = "authConfirmationMessageColor";
const char* const QORThemeAuthConfirmationThumbColorKey = "authConfirmationThumbColor";
const char* const QORThemeAuthConfirmationApostropheColorKey = "authConfirmationApostropheColor";
const char* const QORThemeAuthConfirmationButtonBackgroundColorKey = "authConfirmationButtonBackgroundColor";
const char* const QORThemeAuthConfirmationButtonTextColorKey = "authConfirmationButtonTextColor";
const char* const QORThemeAuthCancellationBackgroundColorKey = "authCancellationBackgroundColor";
const char* const QORThemeAuthCancellationTitleColorKey = "authCancellationTitleColor";
const char* const QORThemeAuthCancellationMessageColorKey = "authCancellationMessageColor";
const char* const QORThemeAuthCancellationThumbColorKey = "authCancellationThumbColor";
const char* const QORThemeAuthCancellationApostropheColorKey = "authCancellationApostropheColor";
const char* const QORThemeAuthCancellationButtonBackgroundColorKey = "authCancellationButtonBackgroundColor";
const char* const QORThemeAuthCancellationButtonTextColorKey = "authCancellationButtonTextColor";
// Colour keys for the PIN entry: its title, its value and the number and remove buttons.
const char* const QORThemePinTitleTextColorKey = "pinTitleTextColor";
const char* const QORThemePinValueTextColorKey = "pinValueTextColor";
const char* const QORThemePinNumberButtonTextColorKey = "pinNumberButtonTextColor";
const char* const QORThemePinNumberButtonBackgroundColorKey = "pinNumberButtonBackgroundColor";
const char* const QORThemePinRemoveButtonTextColorKey = "pinRemoveButtonTextColor";
const char* const QORThemePinRemoveButtonBackgroundColorKey = "pinRemoveButtonBackgroundColor";

}  // namespace qor
