// The servers page ("#/servers") and a server's page ("#/server/<id>"). Until servers are
// built they show the answer of the server list route.
// Routes: GET /api/servers.
import { pendingPage } from "../core/shell.js";

export const servers = pendingPage("Серверы", "/api/servers");
export const server = pendingPage("Сервер", "/api/servers");
