#pragma once
// Start-up, the application window, the idle rule and the fatal-error path.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tavro {

struct App;
struct Settings;

// The whole life of the process: returns the exit status.
int runLauncher();

// TAVRO_DATA, else APPDATA/TavroLauncher, else ~/.tavro-launcher, else "tavro-data".
std::filesystem::path defaultDataDir();
// http://127.0.0.1:<port>/?t=<token>
std::string localURL(App& app);
std::string localURL(const Settings& s);
// True when a launcher already answers /api/ping on that port with that token.
bool pingExisting(int port, const std::string& token);
// The arguments an application-mode browser window is started with.
std::vector<std::string> appWindowArgs(const std::string& url, const std::filesystem::path& dataDir);
// Opens the web client in an application-mode browser window, else the default browser.
void openAppWindow(const std::string& url, const std::filesystem::path& dataDir);
// One check of the idle rule: true when the launcher should end now.
bool isIdle(App& app);
// Checks the idle rule every 15 s until it holds, then quits.
void idleWatcher(App& app);

// Logs, shows the message box and ends the process with status 1.
[[noreturn]] void fatal(const std::string& message);

}  // namespace tavro
