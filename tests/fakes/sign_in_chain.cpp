/*
 * Registers canned answers for each step of a Microsoft sign-in on a FakeService, under path
 * prefixes named after the services, and builds an account whose uuid and name match the served
 * profile.
 */
#include "fakes/sign_in_chain.h"

namespace tavro::testing {

void serveSignInChain(FakeService& svc) {
  svc.answer("POST /xblAuth/user/authenticate",
             {200, R"({"Token":"xbl-token","DisplayClaims":{"xui":[{"uhs":"hash1"}]}})"});
  svc.answer("POST /xsts/xsts/authorize",
             {200, R"({"Token":"xsts-token","DisplayClaims":{"xui":[{"uhs":"hash1","xid":"2535"}]}})"});
  svc.answer("POST /mcServices/authentication/login_with_xbox", {200, R"({"access_token":"mc-token","expires_in":86400})"});
  svc.answer("GET /mcServices/minecraft/profile",
             {200, R"({"id":"0123456789abcdef0123456789abcdef","name":"Notch",
                       "skins":[{"url":"http://s/1","state":"INACTIVE"},{"url":"http://s/2","state":"ACTIVE"}]})"});
}

Account microsoftAccount(int64_t mcExpires) {
  Account a;
  a.uuid = "0123456789abcdef0123456789abcdef";
  a.name = "Notch";
  a.type = "msa";
  // "old" differs from the served "mc-token", so a test can see whether a refresh replaced it.
  a.accessToken = "old";
  a.refreshToken = "r1";
  a.mcExpires = mcExpires;
  return a;
}

}  // namespace tavro::testing
