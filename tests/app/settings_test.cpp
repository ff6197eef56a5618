/*
 * Tests the settings model at two levels. The first part covers the JSON form (key order, lenient
 * reading), the patch rules applied to user edits, and the defaults filled in at startup. The
 * second part goes through a TestApp: updateSettings must leave memory unchanged when the file
 * write fails, and the written file must be readable by its owner alone on both Windows and POSIX.
 * patched applies a JSON patch to a copy of a base, so each expectation starts from a known state.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "core/json_impl.h"
#include "fakes/test_app.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <aclapi.h>
#endif

namespace tavro {
namespace {

// `s` is taken by value, so the caller's base is never changed and a default base gives 0 or ""
// for every field the patch rejects.
Settings patched(const char* body, Settings s = {}) {
  applySettingsPatch(s, Json::parse(body));
  return s;
}

TEST(Settings, AllKeysInOrder) {
  Json j = toJson(Settings{});
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // This count and order are what the launcher test expects to find in a freshly written
  // settings.json.
  ASSERT_EQ(keys.size(), 31u);
  EXPECT_EQ(keys.front(), "token");
  EXPECT_EQ(keys[3], "memoryMB");
  EXPECT_EQ(keys[18], "cfKeyRemoved");
  EXPECT_EQ(keys.back(), "aiModel");
}

// "PORT" matches `port` case-insensitively but holds a string, so 5 stays. "uitheme" is accepted
// under another case, unknown keys are skipped, and 1700000000123 does not fit in 32 bits, so
// `uiHeroVer` must hold a wider integer.
TEST(Settings, FromJsonIgnoresCaseAndWrongTypes) {
  Settings s;
  s.port = 5;
  fromJson(Json::parse(R"({"PORT": "x", "uitheme": "end", "unknown": 1, "uiHeroVer": 1700000000123})"), s);
  EXPECT_EQ(s.port, 5);
  EXPECT_EQ(s.uiTheme, "end");
  EXPECT_EQ(s.uiHeroVer, 1700000000123);
}

TEST(Settings, PatchAcceptanceRules) {
  // memoryMB 256 is rejected and 512 accepted. uiScale accepts 75 to 150 inclusive. uiAccent must
  // be a six-digit hex colour, which is stored in lower case.
  EXPECT_EQ(patched(R"({"memoryMB": 256})").memoryMB, 0);
  EXPECT_EQ(patched(R"({"memoryMB": 512})").memoryMB, 512);
  EXPECT_EQ(patched(R"({"uiScale": 150})").uiScale, 150);
  EXPECT_EQ(patched(R"({"uiScale": 151})").uiScale, 0);
  EXPECT_EQ(patched(R"({"uiScale": 74})").uiScale, 0);
  EXPECT_EQ(patched(R"({"uiAccent": "#ABCDEF"})").uiAccent, "#abcdef");
  EXPECT_EQ(patched(R"({"uiAccent": "#abc"})").uiAccent, "");
  Settings loud;
  loud.musicVolume = 35;
  // A base of 35 shows that 0 is a real, accepted volume and not taken as "unset".
  EXPECT_EQ(patched(R"({"musicVolume": 0})", loud).musicVolume, 0);
  EXPECT_EQ(patched(R"({"uiTheme": "pink"})").uiTheme, "");
  EXPECT_EQ(patched(R"({"uiLang": "en", "musicStyle": "piano", "musicSource": "files"})").musicStyle, "piano");
  // token, port, lan and playVia cannot be changed through a patch; the token staying empty shows
  // the whole patch was ignored for it.
  EXPECT_EQ(patched(R"({"token": "x", "port": 1, "lan": true, "playVia": "official"})").token, "");
  // 50 characters with spaces around: the first 40 characters (not bytes) of the trimmed text.
  std::string secret = "  " + std::string(25, 'a');
  // Each "я" takes two bytes in UTF-8. The trimmed text is 25 'a' plus 25 'я', which is 50
  // characters or 75 bytes, and the first 40 characters are 25 'a' plus 15 'я', which is 55 bytes.
  for (int i = 0; i < 25; ++i) secret += "я";
  secret += "  ";
  Settings s = patched(("{\"uiSecret\": \"" + secret + "\"}").c_str());
  std::string want = std::string(25, 'a');
  for (int i = 0; i < 15; ++i) want += "я";
  EXPECT_EQ(s.uiSecret, want);
}

// String fields are trimmed on every patch, even when the new value is rejected. Clearing cfApiKey
// sets cfKeyRemoved, and setting a non-empty key clears the flag again.
TEST(Settings, PatchStringsAndCurseForgeKey) {
  Settings base;
  base.jvmArgs = "  -Xss1M ";
  base.cfApiKey = "old";
  // A value of the wrong type leaves the field, still trimmed.
  Settings s = patched(R"({"jvmArgs": 5, "javaPath": "  /opt/java  "})", base);
  EXPECT_EQ(s.jvmArgs, "-Xss1M");
  EXPECT_EQ(s.javaPath, "/opt/java");
  EXPECT_FALSE(s.cfKeyRemoved);

  s = patched(R"({"cfApiKey": ""})", base);
  EXPECT_EQ(s.cfApiKey, "");
  EXPECT_TRUE(s.cfKeyRemoved);
  s = patched(R"({"cfApiKey": "  key  "})", s);
  EXPECT_EQ(s.cfApiKey, "key");
  EXPECT_FALSE(s.cfKeyRemoved);
  // Not a string counts as empty for the removal flag.
  EXPECT_TRUE(patched(R"({"cfApiKey": 7})", base).cfKeyRemoved);
}

// The startup defaults fill a 32-character lowercase hex token, port 47321, volume 35, scale 100
// and at least 2048 MB. A removed CurseForge key stays empty instead of being refilled.
TEST(Settings, StartupDefaults) {
  Settings s;
  applyStartupDefaults(s);
  EXPECT_EQ(s.token.size(), 32u);
  EXPECT_EQ(s.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(s.port, 47321);
  EXPECT_EQ(s.musicVolume, 35);
  EXPECT_EQ(s.uiScale, 100);
  EXPECT_GE(s.memoryMB, 2048);

  Settings removed;
  removed.cfKeyRemoved = true;
  applyStartupDefaults(removed);
  EXPECT_EQ(removed.cfApiKey, "");
}

}  // namespace
}  // namespace tavro

namespace tavro {
namespace {

// A directory at the settings path cannot be replaced by a file, so the write fails. The check
// covers both the direct call and the POST route, which answers 400, and memoryMB must keep its
// earlier value in each case.
TEST(Settings, FailedWriteChangesNothingInMemory) {
  testing::TestApp t;
  std::filesystem::remove(t.dataDir() / "settings.json");
  // The directory is given a child, so an empty-directory replace or removal cannot succeed by
  // chance.
  std::filesystem::create_directories(t.dataDir() / "settings.json" / "blocker");  // cannot be replaced by a file
  int before = getSettings(t.app()).memoryMB;
  EXPECT_FALSE(updateSettings(t.app(), [](Settings& s) { s.memoryMB = 1234; }));
  EXPECT_EQ(getSettings(t.app()).memoryMB, before);
  auto a = t.call("POST", "/api/settings", R"({"memoryMB": 2048})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(getSettings(t.app()).memoryMB, before);
}

// updateSettings is called first so that the file exists and was written by the code under test.
TEST(Settings, FileHoldingTheTokenIsTheOwnersAlone) {
  testing::TestApp t;
  ASSERT_TRUE(updateSettings(t.app(), [](Settings& s) { s.memoryMB = 3000; }));
#ifdef _WIN32
  // Wine takes access lists on files and forgets them; Windows keeps them.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "Wine keeps no access lists on files";
  // One access entry, for the user running the program, and none inherited from the folder.
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring path = (t.dataDir() / "settings.json").wstring();
  // Reads only the file's DACL; `sd` owns the memory that `acl` points into.
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                  nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
  // SE_DACL_PROTECTED means the DACL inherits no entries from the folder.
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  ASSERT_NE(acl, nullptr);
  ASSERT_EQ(acl->AceCount, 1);
  ACCESS_ALLOWED_ACE* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, reinterpret_cast<void**>(&ace)));
  EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  unsigned char user[256];
  DWORD size = sizeof user;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, size, &size));
  CloseHandle(token);
  // The ACE's SID is stored in place starting at SidStart. It must equal the SID of the user
  // running the process.
  EXPECT_TRUE(EqualSid(&ace->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
  // Freeing `sd` also frees `acl`, so neither is used after this line.
  LocalFree(sd);
#else
  // On POSIX the file must be owner read and write only, as in the launcher test.
  auto perms = std::filesystem::status(t.dataDir() / "settings.json").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

}  // namespace
}  // namespace tavro
