/*
 * Keeps the stored accounts in accounts.json under the data folder, and from that list builds the
 * client's views, offline profiles and the launch mode. Every change reads the whole file, edits
 * the vector and writes it back, all under one mutex. readLocked unprotects tokens on the way in
 * when it can, and writeLocked protects them on the way out, so callers work with plain tokens.
 * Which uuid is active lives in the settings, not in the list.
 */
#include "accounts/account.h"


#include <mutex>

#include "app/app.h"
#include "core/json_fields.h"
#include "platform/crypto.h"
#include "platform/platform.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/text.h"

namespace tavro {
namespace {

// The first three fields are always written; omitEmpty drops the others when they are empty or
// zero.
constexpr auto kAccountFields = fieldTable(
    field("uuid", &Account::uuid),
    field("name", &Account::name),
    field("type", &Account::type),
    field("accessToken", &Account::accessToken).omitEmpty(),
    field("mcExpires", &Account::mcExpires).omitEmpty(),
    field("refreshToken", &Account::refreshToken).omitEmpty(),
    field("xuid", &Account::xuid).omitEmpty(),
    field("skin", &Account::skin).omitEmpty(),
    field("verified", &Account::verified).omitEmpty());

// Has no token fields, so tokens never reach the view JSON.
constexpr auto kAccountViewFields = fieldTable(
    field("uuid", &AccountView::uuid),
    field("name", &AccountView::name),
    field("type", &AccountView::type),
    field("active", &AccountView::active),
    field("skin", &AccountView::skin).omitEmpty(),
    field("verified", &AccountView::verified).omitEmpty());

// Each public function that reads or rewrites the file holds this; readLocked and writeLocked
// expect the caller to hold it already.
std::mutex accountsMu;

std::filesystem::path accountsPath(App& app) { return app.dataDir / "accounts.json"; }

// A token that cannot be unprotected was written in the clear by an earlier version (or by
// hand) and is taken as it is; the next save protects it.
std::string readToken(const std::string& stored) {
  if (stored.empty()) return stored;
  auto plain = platform::unprotectSecret(stored);
  // e.g. a token stored in the clear fails to unprotect and comes back unchanged.
  return plain ? *plain : stored;
}

std::vector<Account> readLocked(App& app) {
  std::vector<Account> out;
  auto j = readJSON(accountsPath(app));
  // A missing, unreadable or non-array file reads as an empty list.
  if (!j || !j->is_array()) return out;
  for (const auto& item : *j) {
    // Entries that are not objects are skipped rather than failing the whole list.
    if (!item.is_object()) continue;
    Account a;
    fromJson(item, a);
    a.accessToken = readToken(a.accessToken);
    a.refreshToken = readToken(a.refreshToken);
    out.push_back(std::move(a));
  }
  return out;
}

Status writeLocked(App& app, const std::vector<Account>& list) {
  Json arr = Json::array();
  // Taken by value, so protecting the tokens changes this copy and not the caller's list.
  for (Account a : list) {
    for (std::string* token : {&a.accessToken, &a.refreshToken}) {
      if (token->empty()) continue;
      auto prot = platform::protectSecret(*token);
      // Any token that cannot be protected stops the write before the file is touched.
      if (!prot) return wrap(prot.error(), "защита токена");
      *token = *prot;
    }
    arr.push_back(toJson(a));
  }
  // Written with FileAccess::owner.
  return writeJSON(accountsPath(app), arr, FileAccess::owner);
}

}  // namespace

Json toJson(const Account& a) { return kAccountFields.write(a); }

void fromJson(const Json& j, Account& a) { kAccountFields.read(j, a); }

Json toJson(const AccountView& v) { return kAccountViewFields.write(v); }

AccountView accountView(const Account& a, const std::string& activeUuid) {
  // An empty uuid is never active, even when the setting is empty too.
  return {a.uuid, a.name, a.type, !a.uuid.empty() && a.uuid == activeUuid, a.skin, a.verified};
}

std::vector<Account> loadAccounts(App& app) {
  std::lock_guard lk(accountsMu);
  return readLocked(app);
}

Status saveAccount(App& app, const Account& account) {
  std::lock_guard lk(accountsMu);
  auto list = readLocked(app);
  bool replaced = false;
  // A match needs both uuid and type, so an offline and an msa entry with the same uuid are kept
  // apart; every matching entry is replaced.
  for (auto& a : list)
    if (a.uuid == account.uuid && a.type == account.type) {
      a = account;
      replaced = true;
    }
  if (!replaced) list.push_back(account);
  return writeLocked(app, list);
}

Status removeAccount(App& app, const std::string& uuid) {
  std::lock_guard lk(accountsMu);
  auto list = readLocked(app);
  // Removes entries of every type with this uuid.
  std::erase_if(list, [&](const Account& a) { return a.uuid == uuid; });
  return writeLocked(app, list);
}

std::vector<AccountView> accountViews(App& app) {
  std::string active = getSettings(app).activeAccount;
  std::vector<AccountView> out;
  for (const auto& a : loadAccounts(app)) out.push_back(accountView(a, active));
  return out;
}

std::string offlineUUID(const std::string& name) {
  // Hashes the same prefixed text the game uses for offline players; finish() gives the raw digest
  // bytes that hexLower turns into hex.
  std::string input = "OfflinePlayer:" + name;
  platform::Digest md5(platform::DigestKind::md5);
  md5.update(input);
  std::string md = md5.finish();
  // Sets the high nibble of byte 6 to 3 (the UUID version) and the top two bits of byte 8 to 10
  // (the RFC 4122 variant).
  md[6] = static_cast<char>((md[6] & 0x0f) | 0x30);
  md[8] = static_cast<char>((md[8] & 0x3f) | 0x80);
  return hexLower(md);
}

Result<Account> addOfflineAccount(App& app, const std::string& rawName) {
  std::string name(trim(rawName));
  // The length is counted in bytes after trimming; e.g. "  Steve " trims to 5 bytes and passes,
  // while "ab" fails.
  if (name.size() < 3 || name.size() > 16) return Error("ник должен быть от 3 до 16 символов");
  // The unsigned char keeps bytes above 127 from reaching isalnum as negative values.
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_') return Error("в нике можно использовать только латиницу, цифры и _");
  Account a;
  a.uuid = offlineUUID(name);
  a.name = name;
  a.type = "offline";
  if (auto st = saveAccount(app, a); !st) return st.error();
  (void)updateSettings(app, [&](Settings& s) { s.activeAccount = a.uuid; });
  // The result of the settings change is discarded; the saved account is returned either way.
  return a;
}

std::optional<Account> activeAccount(App& app) {
  std::string uuid = getSettings(app).activeAccount;
  std::optional<Account> found;
  if (uuid.empty()) return found;
  // If several entries share the uuid, the last one wins.
  for (auto& a : loadAccounts(app))
    if (a.uuid == uuid) found = std::move(a);
  return found;
}

Result<Json> activeAccountSummary(App& app) {
  // Unlike activeAccount, the first entry with the active uuid answers here.
  std::string uuid = getSettings(app).activeAccount;
  if (!uuid.empty())
    for (const auto& a : loadAccounts(app))
      if (a.uuid == uuid) return Json{{"uuid", a.uuid}, {"name", a.name}, {"type", a.type}, {"verified", a.verified}};
  return Error("сначала войдите в аккаунт Minecraft (раздел «Аккаунт»)");
}

std::string launchModeFor(const std::string& playVia, bool hasAccount) {
  // An explicit preference is returned as is; any other value lets account presence decide.
  if (playVia == "tavro" || playVia == "official") return playVia;
  return hasAccount ? "tavro" : "official";
}

std::string launchMode(App& app) {
  std::string via = getSettings(app).playVia;
  // The && short-circuits, so the accounts are read only when the preference is not explicit; e.g.
  // playVia "" gives "tavro" with an active account and "official" without one.
  bool accountDecides = via != "tavro" && via != "official";
  return launchModeFor(via, accountDecides && activeAccountSummary(app).ok());
}

}  // namespace tavro
