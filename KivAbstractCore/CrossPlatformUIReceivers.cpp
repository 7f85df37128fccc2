/*
 * Maps each receiver case to its raw text and back through one fixed table. Some raw texts differ
 * from their case names, for example SHOW_TRANSACTION_APPROVED_SCREEN is "authorizationApproved".
 */
#include "qor/KivAbstractCore/CrossPlatformUIReceivers.h"

#include <array>
#include <utility>

namespace qor::inline v2 {
namespace {

using enum CrossPlatformUIReceivers;

// In declaration order, so a case's position is its tag.
constexpr std::array<std::pair<CrossPlatformUIReceivers, std::string_view>, 9> kRawValues{{
    {DISPLAY_UI, "displayUI"},
    {HIDE_UI, "hideUI"},
    {BUILD_UI, "buildUI"},
    {SHOW_TRANSACTION_APPROVED_SCREEN, "authorizationApproved"},
    {SHOW_TRANSACTION_DECLINED_SCREEN, "authorizationDeclined"},
    {CREATE_PRIVATE_CHANNEL, "createPrivateChannel"},
    {HIDE_PROGRESS_SCREEN, "hideProgressScreen"},
    {SHOW_PROGRESS_SCREEN, "showProgressScreen"},
    {LOAD_CUSTOM_FONTS, "loadCustomFonts"},
}};

}  // namespace

std::string_view rawValue(CrossPlatformUIReceivers receiver) {
  // A value outside the nine declared cases, such as a cast of 9, gets an empty text instead of an
  // index past the table.
  const auto tag = static_cast<size_t>(receiver);
  return tag < kRawValues.size() ? kRawValues[tag].second : std::string_view();
}

std::optional<CrossPlatformUIReceivers> crossPlatformUIReceiversFromRawValue(std::string_view rawValue) {
  // A linear scan over the nine entries that needs an exact byte match, so "DisplayUI" finds
  // nothing.
  for (const auto& [receiver, text] : kRawValues) {
    if (text == rawValue) return receiver;
  }
  return std::nullopt;
}

}  // namespace qor
