// Library coordinates, repository addresses, resolution for a machine and native unpacking.
#include "game/libraries.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "core/json_impl.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::makeZip;
using testing::TempDir;

// Coordinates group:artifact:version[:classifier][@extension] become a path. Dots in the group
// turn into folders. The file name is artifact-version, plus -classifier when the classifier is
// non-empty. The extension defaults to jar, and short coordinates such as "a:b" still give a path.
TEST(Libraries, MavenPath) {
  struct Case {
    const char* coordinate;
    const char* want;
  } cases[] = {
      {"a:b:1.0:natives-windows", "a/b/1.0/b-1.0-natives-windows.jar"},
      {"org.x:y:2@zip", "org/x/y/2/y-2.zip"},
      {"org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar"},
      {"net.minecraftforge:forge:1.12.2-14.23.5.2860:universal", "net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860-universal.jar"},
      {"a:b:1:", "a/b/1/b-1.jar"},  // an empty classifier adds nothing
      {"a:b:1:natives@tar.gz", "a/b/1/b-1-natives.tar.gz"},
      {"a:b", "a/b.jar"},
      {"single@zip", "single.zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(mavenPath(c.coordinate), c.want) << c.coordinate;
}

// The key drops version and extension but keeps a classifier, so two versions of one library share
// a key while its natives get their own. In the Windows resolution below, asm 9.3 is dropped after
// 9.6.
TEST(Libraries, LibKey) {
  struct Case {
    const char* coordinate;
    const char* want;
  } cases[] = {
      {"org.ow2.asm:asm:9.6", "org.ow2.asm:asm"},
      {"org.ow2.asm:asm:9.3", "org.ow2.asm:asm"},
      {"org.lwjgl:lwjgl:3.3.1:natives-windows", "org.lwjgl:lwjgl:natives-windows"},
      {"org.x:y:2@zip", "org.x:y"},
      {"a:b", "a:b"},
      {"single", "single"},
      {"single@zip", "single"},
  };
  for (const auto& c : cases) EXPECT_EQ(libKey(c.coordinate), c.want) << c.coordinate;
}

// Blank bases fall back to the Mojang library host. Other bases are trimmed, given a trailing
// slash and switched to https. The old Forge address maps to the new host only for its /maven
// path.
TEST(Libraries, RepoURL) {
  const Endpoints prod;
  // With the endpoints at a local fake, the default base and the legacy Forge path map to the
  // fake's own folders. Any other http base is still switched to https.
  const Endpoints fake = endpointsAllAt("http://127.0.0.1:9");
  struct Case {
    const Endpoints* endpoints;
    const char* base;
    const char* want;
  } cases[] = {
      {&prod, "", "https://libraries.minecraft.net/"},
      {&prod, " \t", "https://libraries.minecraft.net/"},
      {&prod, "https://maven.fabricmc.net/", "https://maven.fabricmc.net/"},
      {&prod, " http://maven.fabricmc.net ", "https://maven.fabricmc.net/"},
      {&prod, "http://files.minecraftforge.net/maven/", "https://maven.minecraftforge.net/"},
      {&prod, "https://files.minecraftforge.net/maven", "https://maven.minecraftforge.net/"},
      {&prod, "https://files.minecraftforge.net/other", "https://files.minecraftforge.net/other/"},
      {&fake, "", "http://127.0.0.1:9/mojangLibraries/"},
      {&fake, "http://127.0.0.1:9/forgeMavenLegacy/", "http://127.0.0.1:9/forgeMaven/"},
      {&fake, "http://127.0.0.1:9/other", "https://127.0.0.1:9/other/"},
  };
  for (const auto& c : cases) EXPECT_EQ(repoURL(c.base, *c.endpoints), c.want) << c.base;
}

// Libraries as vanilla, loader and legacy version files list them.
const char* kLibraries = R"([
  {"name": "org.ow2.asm:asm:9.6", "url": "https://maven.fabricmc.net/"},
  {"name": "org.ow2.asm:asm:9.3",
   "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.3/asm-9.3.jar", "url": "https://l/asm-9.3.jar", "sha1": "a3", "size": 3}}},
  {"name": "org.lwjgl:lwjgl:3.3.1",
   "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar", "url": "https://l/lwjgl.jar", "sha1": "l1", "size": 10}}},
  {"name": "org.lwjgl:lwjgl:3.3.1:natives-windows",
   "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar", "url": "https://l/lw-nw.jar", "sha1": "l2", "size": 11}},
   "rules": [{"action": "allow", "os": {"name": "windows"}}]},
  {"name": "org.lwjgl:lwjgl:3.3.1:natives-macos",
   "downloads": {"artifact": {"path": "m.jar", "url": "https://l/m.jar"}},
   "rules": [{"action": "allow", "os": {"name": "osx"}}]},
  {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4",
   "natives": {"windows": "natives-windows-${arch}", "linux": "natives-linux"},
   "extract": {"exclude": ["META-INF/"]}},
  {"name": "tv.twitch:twitch-platform:5.16",
   "downloads": {"artifact": {"path": "tv/twitch/twitch-platform/5.16/twitch-platform-5.16.jar", "url": "https://l/t.jar", "sha1": "t1", "size": 5},
                 "classifiers": {"natives-windows-64": {"path": "tv/twitch/t-nw64.jar", "url": "https://l/t-nw64.jar", "sha1": "t2", "size": 6}}},
   "natives": {"windows": "natives-windows-${arch}"}},
  {"name": "tv.twitch:twitch-platform:5.15",
   "natives": {"windows": "natives-windows-${arch}"}},
  {"name": "com.mojang:text2speech:1.10.3",
   "downloads": {"classifiers": {"natives-windows": {"path": "", "url": "https://l/tts.jar", "sha1": "s1", "size": 7}}},
   "natives": {"windows": "natives-windows"}},
  {"name": "net.minecraftforge:forge:1.12.2", "url": "http://files.minecraftforge.net/maven/", "clientreq": false,
   "sha1": "f1", "size": 99},
  {"name": "evil:escape:1", "downloads": {"artifact": {"path": "../../outside.jar", "url": "https://l/e.jar"}}}
])";

// One expected library: its path relative to the libraries folder, its download address, hash and
// size (empty and 0 when the file gives none), and its native and optional flags.
struct WantLib {
  std::string name, rel, url, sha1;
  int64_t size;
  bool native, optional;
};

// Wraps a libraries array in an otherwise empty version file.
VersionJSON versionWith(const char* libraries) {
  VersionJSON v;
  EXPECT_TRUE(fromJson(Json{{"libraries", Json::parse(libraries)}}, v).ok());
  return v;
}

TEST(Libraries, ResolveOnWindows) {
  // Made absolute so the comparison holds on Windows too, where a path starting with / has no
  // drive and is not absolute.
  const fs::path libs = fs::absolute("/data/minecraft/libraries");  // on this system's terms
  auto got = resolveLibraries(versionWith(kLibraries), libs, Endpoints{}, windowsOsFacts());
  const std::string mojang = "https://libraries.minecraft.net/";
  // Expected in list order. asm 9.3 and twitch 5.15 are dropped as second versions of a library
  // already listed. The macOS native is dropped by its rule, and evil:escape by its climbing path.
  // lwjgl-platform's ${arch} becomes 64, and its address is built on the Mojang host.
  // text2speech's empty path is rebuilt from coordinate and classifier. forge gets the new Forge
  // host, its top-level hash and size, and is optional because clientreq is false.
  const WantLib want[] = {
      {"org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar",
       "https://maven.fabricmc.net/org/ow2/asm/asm/9.6/asm-9.6.jar", "", 0, false, false},
      {"org.lwjgl:lwjgl:3.3.1", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar", "https://l/lwjgl.jar", "l1", 10, false, false},
      {"org.lwjgl:lwjgl:3.3.1:natives-windows", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar",
       "https://l/lw-nw.jar", "l2", 11, false, false},
      {"org.lwjgl.lwjgl:lwjgl-platform:2.9.4",
       "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-windows-64.jar",
       mojang + "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-windows-64.jar", "", 0, true, false},
      {"tv.twitch:twitch-platform:5.16", "tv/twitch/twitch-platform/5.16/twitch-platform-5.16.jar", "https://l/t.jar",
       "t1", 5, false, false},
      {"tv.twitch:twitch-platform:5.16", "tv/twitch/t-nw64.jar", "https://l/t-nw64.jar", "t2", 6, true, false},
      {"com.mojang:text2speech:1.10.3", "com/mojang/text2speech/1.10.3/text2speech-1.10.3-natives-windows.jar",
       "https://l/tts.jar", "s1", 7, true, false},
      {"net.minecraftforge:forge:1.12.2", "net/minecraftforge/forge/1.12.2/forge-1.12.2.jar",
       "https://maven.minecraftforge.net/net/minecraftforge/forge/1.12.2/forge-1.12.2.jar", "f1", 99, false, true},
  };
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) {
    const auto& g = got[i];
    const auto& w = want[i];
    EXPECT_EQ(g.Name, w.name) << i;
    // Every resolved path is the libraries folder joined with a relative path, so nothing escapes
    // that folder.
    EXPECT_EQ(g.Path, libs / w.rel) << i;
    EXPECT_TRUE(g.Path.is_absolute()) << i;
    EXPECT_EQ(g.URL, w.url) << i;
    EXPECT_EQ(g.SHA1, w.sha1) << i;
    EXPECT_EQ(g.Size, w.size) << i;
    EXPECT_EQ(g.Native, w.native) << i;
    EXPECT_EQ(g.Optional, w.optional) << i;
  }
  // Index 3 is lwjgl-platform, and its extract exclude list travels with the resolved native.
  EXPECT_EQ(got[3].Exclude, std::vector<std::string>{"META-INF/"});
}

TEST(Libraries, ResolveFollowsTheGivenMachine) {
  const OsFacts linux{"linux", "x86_64", "6.1.0", ":"};
  std::vector<std::string> got;
  for (const auto& l : resolveLibraries(versionWith(kLibraries), "/l", Endpoints{}, linux))
    got.push_back(pathToUtf8(l.Path.filename()) + (l.Native ? " native" : ""));
  // On Linux, the Windows-only libraries are dropped, and so are twitch's and text2speech's
  // natives, which have no linux entry. lwjgl-platform keeps its fixed linux classifier. twitch
  // 5.16 still yields its plain artifact.
  EXPECT_EQ(got, (std::vector<std::string>{"asm-9.6.jar", "lwjgl-3.3.1.jar",
                                           "lwjgl-platform-2.9.4-natives-linux.jar native",
                                           "twitch-platform-5.16.jar", "forge-1.12.2.jar"}));

  // A 32-bit machine asks for the 32-bit variant.
  const OsFacts x86{"windows", "x86", "10.0", ";"};
  // ${arch} in a natives classifier takes the machine's word size: 32 for x86, and 64 for x86_64
  // in the Windows test above.
  auto old = resolveLibraries(versionWith(R"([{"name": "a:b:1", "natives": {"windows": "natives-windows-${arch}"}}])"),
                              "/l", Endpoints{}, x86);
  ASSERT_EQ(old.size(), 1u);
  // With x86, the classifier natives-windows-${arch} becomes natives-windows-32 and is appended to
  // b-1.
  EXPECT_EQ(old[0].Path.filename(), "b-1-natives-windows-32.jar");
}


// Builds a native library pointing at an archive. Only the path, the native flag and the
// exclusions matter to extraction.
ResolvedLib nativeLib(const fs::path& archive, std::vector<std::string> exclude = {}) {
  ResolvedLib l;
  l.Name = "n";
  l.Path = archive;
  l.Native = true;
  l.Exclude = std::move(exclude);
  return l;
}

TEST(Libraries, ExtractNatives) {
  TempDir dir;
  // Each entry exercises one rule: META-INF contents, a plain file, a nested file under a folder
  // entry, a name climbing out of the target, and a file under the excluded prefix.
  auto first = makeZip(dir / "lwjgl-natives.jar", {{"META-INF/", ""},
                                                   {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0"},
                                                   {"lwjgl.dll", "first"},
                                                   {"windows/", ""},
                                                   {"windows/x64/openal.dll", "al"},
                                                   {"../x.dll", "escape"},
                                                   {"skip/me.dll", "excluded"}});
  // The second archive repeats lwjgl.dll with other content, to show which archive wins a clash.
  auto second = makeZip(dir / "other-natives.jar", {{"lwjgl.dll", "second"}, {"jinput.dll", "j"}});
  auto out = dir / "natives";
  // A leftover from an earlier run, which must not survive extraction.
  dir.write("natives/stale.dll", "old");

  // Only the first archive excludes skip/; the second gets no exclusions.
  ASSERT_TRUE(extractNatives({nativeLib(first, {"skip/"}), nativeLib(second)}, out).ok());
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file()) files.push_back(pathToUtf8(e.path().lexically_relative(out)));
  std::sort(files.begin(), files.end());
  // The nested entry in this system's separators, as the relative paths above report it.
  std::string nested = pathToUtf8(fs::path("windows/x64/openal.dll").make_preferred());
  // META-INF is left out although only skip/ is excluded. ../x.dll and skip/me.dll are skipped,
  // and stale.dll is gone.
  EXPECT_EQ(files, (std::vector<std::string>{"jinput.dll", "lwjgl.dll", nested}));
  EXPECT_EQ(readFile(out / "lwjgl.dll").value(), "second");  // later archives win
  // ../x.dll would land in dir, beside the natives folder, if its name were followed.
  EXPECT_FALSE(tavro::exists(dir / "x.dll"));

  // A missing archive fails the whole call, even after a good one.
  auto st = extractNatives({nativeLib(first), nativeLib(dir / "missing-natives.jar")}, out);
  ASSERT_FALSE(st.ok());
  // The error starts with the missing archive's file name, not its full path.
  EXPECT_TRUE(st.error().text().starts_with("natives missing-natives.jar: ")) << st.error().text();
}

}  // namespace
}  // namespace tavro
