#pragma once
// The Bedrock edition and the Store edition of the official launcher on this computer:
// which are installed (asked of PowerShell's Get-AppxPackage, kept a minute), and starting
// the game through its URI scheme.
#include <chrono>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "core/error.h"
#include "core/json.h"

namespace tavro {

struct App;
struct DesktopFacts;

struct BedrockInfo {
  bool supported = true;
  bool installed = false;
  std::string version;
  bool preview = false;
  std::string previewVersion;
  bool officialLauncher = false;
  bool officialStore = false;  // found as the Store app; never in JSON
};
Json toJson(const BedrockInfo& b);

// Reads the "R=", "P=" and "L=" lines of the detection script over `base`.
BedrockInfo parseBedrockDetection(BedrockInfo base, const std::string& output);
// One detection: the classic launcher's executable, then the Store packages.
BedrockInfo detectBedrock(const DesktopFacts& facts);

// The last detection, made again when asked or when older than a minute. Concurrent callers
// wait for one detection and share it.
class BedrockCache {
 public:
  BedrockInfo get(const DesktopFacts& facts, bool refresh);

 private:
  std::mutex mu_;
  BedrockInfo info_;
  clock::TimePoint made_{};
  bool have_ = false;
};

BedrockInfo bedrockInfo(App& app, bool refresh);

// Opens "minecraft:" or, for the Preview, "minecraft-preview:".
Status launchBedrock(bool preview);

}  // namespace tavro
