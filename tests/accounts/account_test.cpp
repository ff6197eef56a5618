/*
 * Tests account storage and the account HTTP routes through a TestApp: offline name rules and
 * UUIDs, listing and selecting accounts, deletion moving the active account, and how tokens are
 * kept on disk.
 */
#include "accounts/account.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "core/json_impl.h"
#include "fakes/test_app.h"

namespace tavro {
namespace {

using testing::TestApp;

Json body(const testing::HttpAnswer& a) { return Json::parse(a.body); }

// The exact value pins the UUID scheme; the second check shows it depends on letter case.
TEST(Accounts, OfflineUUIDIsTheGamesOwn) {
  EXPECT_EQ(offlineUUID("Steve"), "5627dd98e6be3c21b8a8e92344183641");
  EXPECT_NE(offlineUUID("steve"), offlineUUID("Steve"));
}

TEST(Accounts, OfflineNameRules) {
  TestApp t;
  struct Case {
    const char* name;
    const char* error;  // empty: accepted
  } cases[] = {
      {"  Steve_1  ", ""},
      {"ab", "ник должен быть от 3 до 16 символов"},
      {"abcdefghijklmnopq", "ник должен быть от 3 до 16 символов"},
      {"Стив", "в нике можно использовать только латиницу, цифры и _"},
      {"ИгрокИгрокИгрок", "ник должен быть от 3 до 16 символов"},  // 30 bytes
      {"bad name", "в нике можно использовать только латиницу, цифры и _"},
  };
  for (const auto& c : cases) {
    auto a = addOfflineAccount(t.app(), c.name);
    if (*c.error) {
      ASSERT_FALSE(a.ok()) << c.name;
      EXPECT_EQ(a.error().text(), c.error) << c.name;
    } else {
      ASSERT_TRUE(a.ok()) << c.name;
      // Surrounding spaces are trimmed before the rules apply.
      EXPECT_EQ(a->name, "Steve_1");
      // Adding an account makes it the active one.
      EXPECT_EQ(getSettings(t.app()).activeAccount, a->uuid);
    }
  }
  ASSERT_TRUE(addOfflineAccount(t.app(), "Steve_1").ok());
  EXPECT_EQ(loadAccounts(t.app()).size(), 1u);  // the same name twice leaves one entry
}

TEST(Accounts, RoutesSelectAndDelete) {
  TestApp t;
  // The upper-case "NAME" key is still read as the name, since the returned UUID is Steve's.
  auto steve = body(t.call("POST", "/api/accounts/offline", R"({"NAME":"Steve"})"));
  EXPECT_EQ(steve["uuid"], offlineUUID("Steve"));
  auto alex = body(t.call("POST", "/api/accounts/offline", R"({"name":"Alex"})"));
  // An offline profile and a Microsoft account of the same player both stay.
  Account msa;
  // The Microsoft account reuses Alex's offline UUID, so two entries share one UUID.
  msa.uuid = alex["uuid"];
  msa.name = "Alex";
  msa.type = "msa";
  msa.accessToken = "secret-access";
  msa.refreshToken = "secret-refresh";
  msa.mcExpires = 42;
  ASSERT_TRUE(saveAccount(t.app(), msa).ok());

  Json list = body(t.call("GET", "/api/accounts"));
  ASSERT_EQ(list["accounts"].size(), 3u);
  // Both Alex entries count as active because activeness follows the UUID; Steve, added first, was
  // replaced as active by Alex.
  EXPECT_EQ(list["accounts"][1]["active"], true);
  EXPECT_EQ(list["accounts"][2]["active"], true);
  EXPECT_EQ(list["accounts"][0]["active"], false);
  // Tokens never appear in the listing.
  EXPECT_FALSE(list["accounts"][2].contains("accessToken"));
  EXPECT_EQ(list["mode"], "tavro");
  EXPECT_EQ(list["windows"], true);
  EXPECT_EQ(list["hasClientId"], false);

  auto state = body(t.call("GET", "/api/state"));
  EXPECT_EQ(state["account"]["name"], "Alex");
  EXPECT_EQ(state["playMode"], "tavro");

  EXPECT_EQ(body(t.call("POST", "/api/accounts/nope/select"))["error"], "аккаунт не найден");
  EXPECT_EQ(t.call("POST", "/api/accounts/" + steve["uuid"].get<std::string>() + "/select").status, 200);
  EXPECT_EQ(getSettings(t.app()).activeAccount, steve["uuid"]);

  // Deleting the active account selects the first remaining one; the last leaves none.
  t.call("DELETE", "/api/accounts/" + steve["uuid"].get<std::string>());
  EXPECT_EQ(getSettings(t.app()).activeAccount, alex["uuid"]);
  t.call("DELETE", "/api/accounts/" + alex["uuid"].get<std::string>());
  // One delete by Alex's UUID removed both entries that share it, leaving no account and an empty
  // active UUID.
  EXPECT_EQ(getSettings(t.app()).activeAccount, "");
  EXPECT_TRUE(loadAccounts(t.app()).empty());
}

TEST(Accounts, TokensProtectedOnDiskPlainOnesStillRead) {
  TestApp t;
  // A file in the older form, with tokens in plain text.
  std::ofstream(t.dataDir() / "accounts.json")
      << R"([{"uuid":"u1","name":"Old","type":"msa","accessToken":"plain-token","refreshToken":"plain-refresh"}])";
  auto list = loadAccounts(t.app());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].accessToken, "plain-token");
  ASSERT_TRUE(saveAccount(t.app(), list[0]).ok());  // written back protected
  std::ifstream in(t.dataDir() / "accounts.json");
  std::string file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(file.find("plain-token"), std::string::npos);
  EXPECT_EQ(file.find("plain-refresh"), std::string::npos);
  EXPECT_EQ(file.find("mcExpires"), std::string::npos);  // 0 is left out
  // The protected form reads back to the same tokens.
  EXPECT_EQ(loadAccounts(t.app())[0].refreshToken, "plain-refresh");
}

}  // namespace
}  // namespace tavro
