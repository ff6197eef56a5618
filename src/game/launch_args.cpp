// Command lines of games.
#include "game/launch_args.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>

#include "app/app.h"
#include "util/paths.h"

namespace tavro {
namespace {

// Splits on any run of whitespace and drops empty words, e.g. "  -Da=1   -Db " gives ["-Da=1",
// "-Db"] and blank text gives none. Quotes are not treated specially.
std::vector<std::string> splitOnWhiteSpace(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// For example, {"a", "b"} joined with ":" gives "a:b", and an empty list gives "".
std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

Placeholders launchPlaceholders(const Prepared& prepared, const Account& account,
                                const std::filesystem::path& mcDir, const std::filesystem::path& gameDir,
                                const std::filesystem::path& nativesDir, const OsFacts& os) {
  // Only type "offline" gets the session-less values. Every other type uses the account's access
  // token.
  const bool offline = account.type == "offline";
  return {
      {"clientid", ""},
      {"user_type", offline ? "legacy" : "msa"},
      {"launcher_name", "tavro-launcher"},
      {"launcher_version", kAppVersion},
      {"user_properties", "{}"},
      {"resolution_width", "925"},
      {"resolution_height", "530"},
      {"auth_player_name", account.name},
      {"version_name", prepared.V.id},
      {"game_directory", pathToUtf8(gameDir)},
      {"assets_root", pathToUtf8(mcDir / "assets")},
      {"game_assets", prepared.GameAssets},
      {"assets_index_name", prepared.AssetIndex},
      {"auth_uuid", account.uuid},
      {"auth_access_token", offline ? "0" : account.accessToken},
      {"auth_session", offline ? "-" : "token:" + account.accessToken + ":" + account.uuid},
      {"auth_xuid", account.xuid},
      {"version_type", prepared.V.type.empty() ? "release" : prepared.V.type},
      {"natives_directory", pathToUtf8(nativesDir)},
      {"classpath", join(prepared.Classpath, os.classpathSeparator)},
      {"classpath_separator", os.classpathSeparator},
      {"library_directory", pathToUtf8(mcDir / "libraries")},
  };
}

// For example, "${a}-${b}" with only a = "1" in the table gives "1-${b}".
std::string substitute(std::string_view text, const Placeholders& table) {
  // Names may contain only ASCII letters, digits and underscores. The pattern is compiled once and
  // shared by all calls.
  static const RE2 placeholder(R"(\$\{([a-zA-Z0-9_]+)\})");
  const re2::StringPiece input(text.data(), text.size());
  std::string out;
  size_t pos = 0;
  re2::StringPiece match[2];
  while (pos < input.size() && placeholder.Match(input, pos, input.size(), RE2::UNANCHORED, match, 2)) {
    // The match's offset in the input, used to copy the literal text between the previous match
    // and this one.
    const size_t start = static_cast<size_t>(match[0].data() - input.data());
    out.append(text.substr(pos, start - pos));
    // The table's transparent comparator allows lookup with a string_view without building a
    // string.
    auto value = table.find(std::string_view(match[1].data(), match[1].size()));
    if (value != table.end())
      out += value->second;
    else
      out.append(match[0].data(), match[0].size());
    // Searching resumes after the whole placeholder, so an inserted value is never scanned again.
    pos = start + match[0].size();
  }
  out.append(text.substr(pos));
  return out;
}

std::vector<std::string> evalArgs(const std::vector<Argument>& entries, const Placeholders& table,
                                  const OsFacts& os) {
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    // The rules are checked with an empty feature set, so entries that require a launcher feature
    // are dropped.
    if (!rulesAllow(entry.Rules, {}, os)) continue;
    for (const auto& value : entry.Values) out.push_back(substitute(value, table));
  }
  return out;
}

std::vector<std::string> buildLaunchArgs(const Prepared& prepared, const Account& account,
                                         const std::filesystem::path& mcDir,
                                         const std::filesystem::path& gameDir,
                                         const std::filesystem::path& nativesDir, int memoryMB,
                                         std::string_view extraJavaOptions, const OsFacts& os) {
  const Placeholders table = launchPlaceholders(prepared, account, mcDir, gameDir, nativesDir, os);
  const VersionJSON& v = prepared.V;

  // The initial heap is the smaller of the maximum and 512: 2048 gives -Xms512M, and 300 gives
  // -Xms300M.
  std::vector<std::string> args{"-Xmx" + std::to_string(memoryMB) + "M",
                                "-Xms" + std::to_string(std::min(memoryMB, 512)) + "M"};
  // The user's options follow the heap options and come before everything the version file
  // supplies.
  for (auto& word : splitOnWhiteSpace(extraJavaOptions)) args.push_back(std::move(word));

  std::vector<std::string> jvm;
  if (v.arguments) jvm = evalArgs(v.arguments->jvm, table, os);
  // Old versions carry no JVM entries at all, so the launcher supplies the classpath and
  // native-library options itself; new ones name them and must not get them twice.
  const std::string& classpath = table.find("classpath")->second;
  // The version is treated as supplying its own options when any evaluated JVM argument contains
  // the full joined classpath.
  const bool carriesClasspath = std::any_of(jvm.begin(), jvm.end(), [&](const std::string& arg) {
    return arg.find(classpath) != std::string::npos;
  });
  if (!carriesClasspath) {
    args.push_back(
        "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump");
    args.push_back("-Djava.library.path=" + pathToUtf8(nativesDir));
    args.push_back("-cp");
    args.push_back(classpath);
  }
  // Evaluated JVM arguments follow either the fallback block or the user's options.
  args.insert(args.end(), jvm.begin(), jvm.end());

  // The logging argument, when present, goes after all JVM options and just before the main class.
  if (!prepared.LoggingArg.empty()) args.push_back(prepared.LoggingArg);
  args.push_back(v.mainClass);

  // Old-format arguments are split into words, and each word is substituted on its own.
  for (const auto& word : splitOnWhiteSpace(v.minecraftArguments)) args.push_back(substitute(word, table));
  // New-format game arguments come after any old-format words, so a file with both gets both.
  if (v.arguments) {
    auto game = evalArgs(v.arguments->game, table, os);
    args.insert(args.end(), game.begin(), game.end());
  }
  return args;
}

}  // namespace tavro
