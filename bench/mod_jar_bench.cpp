// Reading the metadata of 300 mod jars of 0.1–5 MB (sizes spread evenly on a log scale, about
// 3 KB per class file as in real jars) against reading the same files whole into memory, with
// a warm cache. Fabric, Forge and NeoForge jars alternate; every fifth Fabric jar carries nested
// module jars the way Fabric API does.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_jars.h"
#include "modfix/mod_jar.h"
#include "util/file_io.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Entries are stored uncompressed so that building 450 MB of jars stays quick; reading them
// costs the same either way for what the reader touches.
class JarWriter {
 public:
  explicit JarWriter(const fs::path& path) {
    int err = 0;
    za_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  }
  void add(const std::string& name, std::string content, bool store) {
    keep_.push_back(std::move(content));
    zip_source_t* src = zip_source_buffer(za_, keep_.back().data(), keep_.back().size(), 0);
    zip_int64_t i = zip_file_add(za_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (store) zip_set_file_compression(za_, zip_uint64_t(i), ZIP_CM_STORE, 0);
  }
  void close() { zip_close(za_); }

 private:
  zip_t* za_ = nullptr;
  std::vector<std::string> keep_;
};

std::string randomBytes(std::mt19937_64& rng, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

std::string nestedModule(const fs::path& dir, int i) {
  fs::path p = dir / ("module-" + std::to_string(i) + ".jar");
  JarWriter w(p);
  w.add("fabric.mod.json", R"({"schemaVersion":1,"id":"module-)" + std::to_string(i) + R"(","version":"1.0.)" +
                               std::to_string(i) + R"(","depends":{"fabricloader":">=0.4.0"}})",
        false);
  w.add("net/example/Module.class", std::string(40000, 'c'), false);
  w.close();
  auto bytes = readFile(p);
  fs::remove(p);
  return bytes ? *bytes : "";
}

struct Jars {
  Jars() : dir(fs::temp_directory_path() / ("tavro-modjar-bench-" + randID(4))) {
    fs::create_directories(dir);
    std::mt19937_64 rng(42);
    std::vector<std::string> modules;
    for (int i = 0; i < 8; ++i) modules.push_back(nestedModule(dir, i));
    for (int n = 0; n < 300; ++n) {
      double mb = 0.1 * std::pow(50.0, n / 299.0);
      auto size = static_cast<size_t>(mb * 1024 * 1024);
      fs::path path = dir / ("mod-" + std::to_string(n) + ".jar");
      JarWriter w(path);
      std::string id = "mod" + std::to_string(n);
      w.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nImplementation-Version: 1." + std::to_string(n) + "\r\n", false);
      switch (n % 3) {
        case 0: {
          std::string jars;
          if (n % 5 == 0)
            for (int i = 0; i < 8; ++i) {
              std::string file = "META-INF/jars/module-" + std::to_string(i) + ".jar";
              jars += (i ? "," : "") + (R"({"file":")" + file + R"("})");
              w.add(file, modules[i], true);
            }
          w.add("fabric.mod.json", R"({"schemaVersion":1,"id":")" + id + R"(","version":"1.0","name":"Mod",)" +
                                       R"("depends":{"fabricloader":">=0.15","minecraft":"~1.20.1"},"jars":[)" + jars + "]}",
                false);
          break;
        }
        case 1:
          w.add("META-INF/mods.toml", "modLoader=\"javafml\"\n[[mods]]\nmodId=\"" + id +
                                          "\"\nversion=\"${file.jarVersion}\"\n[[dependencies." + id +
                                          "]]\nmodId=\"forge\"\nmandatory=true\nversionRange=\"[47,)\"\n",
                false);
          break;
        default:
          w.add("META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"" + id + "\"\nversion=\"2.0\"\n", false);
      }
      for (size_t written = 0, k = 0; written < size; ++k) {
        size_t len = 1000 + rng() % 4000;
        w.add("net/example/" + id + "/Class" + std::to_string(k) + ".class", randomBytes(rng, len), true);
        written += len;
      }
      w.close();
      paths.push_back(path);
    }
  }
  ~Jars() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::vector<fs::path> paths;
};

Jars& jars() {
  static Jars j;
  return j;
}

// Runs `read` over every jar; what it returns is summed into the counter `what`.
template <typename Read>
void readAll(benchmark::State& state, const char* what, Read read) {
  const auto& paths = jars().paths;
  double found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& p : paths) found += read(p);
  }
  state.counters[what] = found;
}

void BM_ReadWholeFiles(benchmark::State& state) {
  readAll(state, "MB", [](const fs::path& p) {
    auto content = readFile(p);
    return content ? double(content->size()) / (1024 * 1024) : 0.0;
  });
}
BENCHMARK(BM_ReadWholeFiles)->Unit(benchmark::kMillisecond);

void BM_ReadModMeta(benchmark::State& state) {
  readAll(state, "nested", [](const fs::path& p) {
    auto mod = readModMeta(p);
    return mod ? double(mod->provides.size()) : 0.0;
  });
}
BENCHMARK(BM_ReadModMeta)->Unit(benchmark::kMillisecond);

// With the SHA-1 of every whole file, as the fixer needs for its catalogue look-ups.
void BM_ReadModJar(benchmark::State& state) {
  readAll(state, "nested", [](const fs::path& p) {
    auto mod = readModJar(p);
    return mod ? double(mod->provides.size()) : 0.0;
  });
}
BENCHMARK(BM_ReadModJar)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro

const std::vector<std::filesystem::path>& tavro::bench::modJarPaths() { return tavro::jars().paths; }
