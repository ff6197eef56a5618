/*
 * Detects the Bedrock game and the official launcher on this computer, and opens the game by its
 * URI. Detection starts from the classic launcher's path, then runs a PowerShell script whose R=,
 * P= and L= lines parseBedrockDetection folds into a BedrockInfo. BedrockCache keeps one result
 * under its mutex for a minute, and bedrockInfo reads it through the app's desktop module.
 */
#include "desktop/bedrock_client.h"

#include "core/json_fields.h"
#include "desktop/module.h"
#include "desktop/official.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "util/text.h"

namespace tavro {
namespace {

constexpr auto kBedrockInfoFields = fieldTable(
    field("supported", &BedrockInfo::supported),
    field("installed", &BedrockInfo::installed),
    field("version", &BedrockInfo::version),
    field("preview", &BedrockInfo::preview),
    field("previewVersion", &BedrockInfo::previewVersion),
    field("officialLauncher", &BedrockInfo::officialLauncher));

constexpr const char* kDetectScript =
    "$r = Get-AppxPackage -Name Microsoft.MinecraftUWP -ErrorAction SilentlyContinue | Select-Object -First 1; "
    "$p = Get-AppxPackage -Name Microsoft.MinecraftWindowsBeta -ErrorAction SilentlyContinue | Select-Object -First 1; "
    "$l = Get-AppxPackage -Name Microsoft.4297127D64EC6 -ErrorAction SilentlyContinue | Select-Object -First 1; "
    "Write-Output (\"R=\" + $r.Version); Write-Output (\"P=\" + $p.Version); Write-Output (\"L=\" + $l.Version)";

}  // namespace

Json toJson(const BedrockInfo& b) { return kBedrockInfoFields.write(b); }

// Each trimmed line sets flags only when its value after the two-character prefix is non-empty:
// "R=1.2\nP=" marks installed with version 1.2 and leaves preview false. The loop runs up to start
// == size, so a last line without a break is still read.
BedrockInfo parseBedrockDetection(BedrockInfo b, const std::string& output) {
  size_t start = 0;
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string_view line = trim(std::string_view(output).substr(start, end - start));
    std::string value(line.size() >= 2 ? line.substr(2) : std::string_view());
    if (line.starts_with("R=") && !value.empty()) b.installed = true, b.version = value;
    if (line.starts_with("P=") && !value.empty()) b.preview = true, b.previewVersion = value;
    if (line.starts_with("L=") && !value.empty()) b.officialLauncher = true, b.officialStore = true;
    start = end + 1;
  }
  return b;
}

BedrockInfo detectBedrock(const DesktopFacts& facts) {
  BedrockInfo b;
  b.officialLauncher = !legacyLauncherPath(facts).empty();
  auto out = platform::runCapture(Context::background(),
                                  {"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                   "-Command", kDetectScript},
                                  std::chrono::seconds(30));
  // If PowerShell cannot be run or exits non-zero, only the launcher-path result is returned.
  if (!out || out->exitCode != 0) return b;
  return parseBedrockDetection(b, out->output);
}

BedrockInfo BedrockCache::get(const DesktopFacts& facts, bool refresh) {
  std::lock_guard lk(mu_);
  // The detection runs with mu_ held, so concurrent callers wait for it and share its result
  // instead of starting their own.
  if (refresh || !have_ || clock::now() - made_ > std::chrono::seconds(60)) {
    info_ = detectBedrock(facts);
    made_ = clock::now();
    have_ = true;
  }
  return info_;
}

BedrockInfo bedrockInfo(App& app, bool refresh) {
  auto& m = app.module<desktop::DesktopModule>();
  return m.bedrock.get(m.facts, refresh);
}

Status launchBedrock(bool preview) { return platform::openURL(preview ? "minecraft-preview:" : "minecraft:"); }

}  // namespace tavro
