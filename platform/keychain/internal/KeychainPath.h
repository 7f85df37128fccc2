// Where the process keychain's default file is: each app's own, below the user's data folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::inline qor_v2::keychainpath {

// The identifier as one path component: bytes other than letters, digits, '-', '_' and a '.' that
// is not first become %XX, so every identifier has a folder of its own that stays inside its
// parent. Nullopt when empty or longer than a file name may be.
std::optional<std::string> appFolderName(std::string_view identifier);

// $XDG_DATA_HOME, else ~/.local/share (the home folder from $HOME or the user database); nullopt
// when neither names an absolute folder.
std::optional<std::string> userDataFolder();

}  // namespace platform::keychainpath
