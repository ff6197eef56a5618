#pragma once
// The command line of a game: everything after the Java executable, for both the old
// single-string and the new rule-guarded argument formats of version files.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account.h"
#include "game/prepare.h"
#include "game/rules.h"
#include "game/version_file.h"

namespace tavro {

// Values for the ${name} placeholders of version files, by name.
using Placeholders = std::map<std::string, std::string, std::less<>>;

// The table for one launch. `mcDir` holds the shared assets and libraries folders; `os`
// gives the classpath separator. Offline accounts get the values the game accepts without
// a session.
Placeholders launchPlaceholders(const Prepared& prepared, const Account& account,
                                const std::filesystem::path& mcDir, const std::filesystem::path& gameDir,
                                const std::filesystem::path& nativesDir, const OsFacts& os);

// Every ${name} whose name is in the table replaced by its value; unknown ones stay as
// written.
std::string substitute(std::string_view text, const Placeholders& table);

// The values of the entries that apply on `os` with no launcher feature on, substituted,
// in order.
std::vector<std::string> evalArgs(const std::vector<Argument>& entries, const Placeholders& table,
                                  const OsFacts& os);

// The arguments after the Java executable. `extraJavaOptions` is split on white space,
// one argument per word, without quoting.
std::vector<std::string> buildLaunchArgs(const Prepared& prepared, const Account& account,
                                         const std::filesystem::path& mcDir,
                                         const std::filesystem::path& gameDir,
                                         const std::filesystem::path& nativesDir, int memoryMB,
                                         std::string_view extraJavaOptions, const OsFacts& os);

}  // namespace tavro
