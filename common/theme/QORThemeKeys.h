// Exported names of the theme: its archive keys, the JSON member of its logo, and its colour keys.
// The colour keys are the members of QORTheme::dictonary(); every one may appear in a theme.
#pragma once

#include "qor/common/QORCommonExport.h"

namespace qor::inline v2 {

// Every name here is declared extern with both the pointer and its characters const, so one
// definition serves all modules and none can re-point it; the trailing comment on each line gives
// the string it holds.
QOR_COMMON_EXPORT extern const char* const QORThemeLogoKey;                                   // "logo"
// Archive key of the theme's title, stored beside the logo and the colour dictionary.
QOR_COMMON_EXPORT extern const char* const QORThemeTitleKey;                                  // "title"
// JSON member that carries the logo's data, as opposed to the archive key "logo" above.
QOR_COMMON_EXPORT extern const char* const QORThemeLogoDataKey;                               // "logoData"
// Archive key under which the whole colour dictionary is stored; every name from here down to the
// end is a key inside that dictionary.
QOR_COMMON_EXPORT extern const char* const QORThemeDictionaryKey;                             // "dictionary"
// First of the thirty-five colour keys, one for each member of QORTheme::dictonary(), any of which
// may appear in a theme.
QOR_COMMON_EXPORT extern const char* const QORThemeScreenBackgroundColorKey;                  // "screenBackgroundColor"
// Unlike its neighbours this name has no Key suffix, so code that uses it must spell it exactly as
// declared here.
QOR_COMMON_EXPORT extern const char* const QORThemeActivityIndicatorColor;                    // "activityIndicatorColor"
QOR_COMMON_EXPORT extern const char* const QORThemeTitleTextColorKey;                         // "titleTextColor"
QOR_COMMON_EXPORT extern const char* const QORThemeQuestionMarkColorKey;                      // "questionMarkColor"
QOR_COMMON_EXPORT extern const char* const QORThemeTransactionTypeTextColorKey;               // "transactionTypeTextColor"
QOR_COMMON_EXPORT extern const char* const QORThemeInfoSectionTitleColorKey;                  // "infoSectionTitleColor"
QOR_COMMON_EXPORT extern const char* const QORThemeInfoSectionValueColorKey;                  // "infoSectionValueColor"
QOR_COMMON_EXPORT extern const char* const QORThemeFromTextColorKey;                          // "fromTextColor"
QOR_COMMON_EXPORT extern const char* const QORThemeMessageTextColorKey;                       // "messageTextColor"
// Colours of the authorisation information area: its background, then the "show details" text.
QOR_COMMON_EXPORT extern const char* const QORThemeAuthInfoBackgroundColorKey;                // "authInfoBackgroundColor"
QOR_COMMON_EXPORT extern const char* const QORThemeShowDetailsTextColorKey;                   // "showDetailsTextColor"
// The confirm and cancel buttons each come as a pair, a background key and a text key, in that
// order.
QOR_COMMON_EXPORT extern const char* const QORThemeConfirmButtonBackgroundColorKey;           // "confirmButtonBackgroundColor"
QOR_COMMON_EXPORT extern const char* const QORThemeConfirmButtonTextColorKey;                 // "confirmButtonTextColor"
QOR_COMMON_EXPORT extern const char* const QORThemeCancelButtonBackgroundColorKey;            // "cancelButtonBackgroundColor"
QOR_COMMON_EXPORT extern const char* const QORThemeCancelButtonTextColorKey;                  // "cancelButtonTextColor"
// Confirmation screen group of seven keys: background, title, message, thumb, apostrophe, and the
// button's background and text.
QOR_COMMON_EXPORT extern const char* const QORThemeAuthConfirmationBackgroundColorKey;        // "authConfirmationBackgroundColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthConfirmationTitleColorKey;             // "authConfirmationTitleColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthConfirmationMessageColorKey;           // "authConfirmationMessageColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthConfirmationThumbColorKey;             // "authConfirmationThumbColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthConfirmationApostropheColorKey;        // "authConfirmationApostropheColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthConfirmationButtonBackgroundColorKey;  // "authConfirmationButtonBackgroundColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthConfirmationButtonTextColorKey;        // "authConfirmationButtonTextColor"
// Cancellation screen group, which mirrors the seven confirmation keys one for one with
// "Cancellation" in place of "Confirmation"; a colour added to one group has no counterpart in the
// other unless it is added there too.
QOR_COMMON_EXPORT extern const char* const QORThemeAuthCancellationBackgroundColorKey;        // "authCancellationBackgroundColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthCancellationTitleColorKey;             // "authCancellationTitleColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthCancellationMessageColorKey;           // "authCancellationMessageColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthCancellationThumbColorKey;             // "authCancellationThumbColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthCancellationApostropheColorKey;        // "authCancellationApostropheColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthCancellationButtonBackgroundColorKey;  // "authCancellationButtonBackgroundColor"
QOR_COMMON_EXPORT extern const char* const QORThemeAuthCancellationButtonTextColorKey;        // "authCancellationButtonTextColor"
// PIN entry group of six keys: title text, value text, then a text and a background key for the
// number buttons and for the remove button.
QOR_COMMON_EXPORT extern const char* const QORThemePinTitleTextColorKey;                      // "pinTitleTextColor"
QOR_COMMON_EXPORT extern const char* const QORThemePinValueTextColorKey;                      // "pinValueTextColor"
QOR_COMMON_EXPORT extern const char* const QORThemePinNumberButtonTextColorKey;               // "pinNumberButtonTextColor"
QOR_COMMON_EXPORT extern const char* const QORThemePinNumberButtonBackgroundColorKey;         // "pinNumberButtonBackgroundColor"
QOR_COMMON_EXPORT extern const char* const QORThemePinRemoveButtonTextColorKey;               // "pinRemoveButtonTextColor"
QOR_COMMON_EXPORT extern const char* const QORThemePinRemoveButtonBackgroundColorKey;         // "pinRemoveButtonBackgroundColor"

}  // namespace qor
