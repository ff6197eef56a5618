#pragma once
// The local API: binding, the token check in front of /api/, and the frame's own routes.
#include <string>

#include "api/http.h"
#include "api/router.h"
#include "api/server.h"
#include "core/error.h"
#include "core/json.h"

namespace tavro {
struct App;
}

namespace tavro::api {

// Binds on 0.0.0.0 (LAN on) or 127.0.0.1 at the port setting, falling back to loopback when
// LAN binding fails; stores a system-chosen port; replaces a running server (which gets 2 s
// to finish its requests) and starts serving.
Status startHTTP(App& app);
// Stops the current server (2 s grace) and binds again with the current settings.
Status rebindHTTP(App& app);

// What the server answers: /api/ through the token check (made on the request's head,
// before any body is read) to the API router, everything else from the embedded web folder.
Site routes(App& app);
// The full API route table.
Router buildRouter(App& app);

// The frame's own routes: ping, state, open-url, manifest, LAN.
void registerRoutes(Router& r, App& app);
}  // namespace tavro::api
