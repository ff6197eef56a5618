#pragma once
// The Xbox and Minecraft services behind a Microsoft sign-in, and an account that signed in
// through them, for tests that need a Microsoft account.
#include "accounts/account.h"
#include "fakes/fake_service.h"

namespace tavro::testing {

// Answers the Xbox user and XSTS authorisation, the Minecraft login and the profile of
// Notch (uuid 0123456789abcdef0123456789abcdef, two skins of which the second is active).
void serveSignInChain(FakeService& svc);

// Notch as a Microsoft account whose Minecraft token expires at `mcExpires` (Unix seconds),
// with the refresh token "r1".
Account microsoftAccount(int64_t mcExpires);

}  // namespace tavro::testing
