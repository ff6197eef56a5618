// The catalogue page ("#/catalog"): searching Modrinth and CurseForge and installing content.
// Until the catalogue is built it shows the answer of its search route.
// Routes: GET /api/content/search.
import { pendingPage } from "../core/shell.js";

export const catalog = pendingPage("Каталог", "/api/content/search?source=modrinth&type=mod&q=&sort=relevance&offset=0");
