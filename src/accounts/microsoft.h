#pragma once
// Microsoft sign-in: the device-code flow, the four-service chain from a Microsoft token to a
// Minecraft account, and the refresh before a launch.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "accounts/account.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "remote/http_client.h"

namespace tavro {

struct App;
class Task;

// The sign-in state the web client polls. One per App; at most one device-code poller runs.
class LoginState {
 public:
  struct View {
    std::string status = "idle";  // idle, working, waiting, browser, done, error
    std::string userCode;
    std::string verificationUri;
    std::string message;
    std::string error;
    std::string name;
  };
  ~LoginState();

  View view() const;
  // Applies `change` under the state's mutex.
  void set(const std::function<void(View&)>& change);

  // Cancels the device-code sign-in in progress (if any) and starts a new cancellation with
  // `limit`, which the new sign-in runs under.
  Context restart(clock::Duration limit);
  // Cancels the sign-in in progress and sets "idle".
  void cancelToIdle();
  // Runs the poller on its own thread; a previous poller is waited for first.
  void startPoller(std::function<void()> fn);

 private:
  mutable std::mutex mu_;
  View v_;
  std::optional<Context> signIn_;
  std::thread poller_;
};

Json toJson(const LoginState::View& v);

inline constexpr const char* kMsScope = "XboxLive.signin offline_access";

// The trimmed setting msClientId.
std::string msClientID(App& app);
// The identity platform's OAuth endpoint ("devicecode", "token", "authorize") of the
// consumers tenant.
std::string msOAuthURL(App& app, std::string_view endpoint);
// The error of a token answer that carries "error": the first line of its description, or
// the error code when there is none; nothing for a token.
std::optional<Error> oauthRefusal(const Json& answer);

// POSTs the fields URL-encoded and decodes the answer (at most 1 MiB) whatever its status,
// which is stored in `status` when given.
Result<Json> postFormJSON(const Context& ctx, const std::string& url, const NameValues& fields, int* status = nullptr);

// POSTs a JSON body to an Xbox service; 401 with XErr becomes xboxError, other non-200
// answers an HTTPError. (The App gives the website addresses some Xbox messages name.)
Result<Json> xboxPost(App& app, const Context& ctx, const std::string& url, const Json& body);
Error xboxError(App& app, int64_t code);

// From a Microsoft token answer to a saved, active Minecraft account.
Result<Account> finishMicrosoftLogin(App& app, const Context& ctx, Task* task, const Json& msToken);
// Starts the device-code sign-in; answers the state's view.
Result<LoginState::View> startMicrosoftLogin(App& app);
Result<Json> msRefresh(App& app, const Context& ctx, const std::string& refreshToken);
// The active account, its Minecraft token refreshed when it expires within five minutes.
Result<Account> activeAccountFresh(App& app, const Context& ctx, Task* task);

}  // namespace tavro
