#pragma once
// Stored player identities: Microsoft accounts, official-launcher profiles and offline
// profiles, kept in accounts.json with their tokens protected. One process-wide mutex covers
// each read-change-write of the file.
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace tavro {

struct App;

struct Account {
  std::string uuid;  // 32 hexadecimal digits, no hyphens
  std::string name;
  std::string type;  // "msa" or "offline"
  std::string accessToken;
  int64_t mcExpires = 0;
  std::string refreshToken;
  std::string xuid;
  std::string skin;
  std::string verified;  // "official" for a profile taken from the official launcher
};

// The file form: empty strings and a zero expiry are left out; tokens as given (the file
// writer protects them).
Json toJson(const Account& a);
void fromJson(const Json& j, Account& a);

// What the web client sees of an account: no tokens.
struct AccountView {
  std::string uuid;
  std::string name;
  std::string type;
  bool active = false;  // uuid is the setting activeAccount
  std::string skin;      // omitted when empty
  std::string verified;  // omitted when empty
};

Json toJson(const AccountView& v);

AccountView accountView(const Account& a, const std::string& activeUuid);

std::vector<Account> loadAccounts(App& app);
// Replaces every entry with the same uuid and type, or appends.
Status saveAccount(App& app, const Account& account);
// Drops every entry with that uuid, whatever its type.
Status removeAccount(App& app, const std::string& uuid);
std::vector<AccountView> accountViews(App& app);

// The name-based (version 3) UUID the game gives offline players, without hyphens.
std::string offlineUUID(const std::string& name);
// Checks the name, stores an offline profile for it and makes it active.
Result<Account> addOfflineAccount(App& app, const std::string& name);

// The stored entry the setting activeAccount names (the last one when several share it).
std::optional<Account> activeAccount(App& app);

// The active account's summary ({"uuid","name","type","verified"}), or the error asking the
// user to sign in.
Result<Json> activeAccountSummary(App& app);
// "tavro" or "official".
std::string launchMode(App& app);
// The same rule for a known preference and account presence.
std::string launchModeFor(const std::string& playVia, bool hasAccount);

}  // namespace tavro
