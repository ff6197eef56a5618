#pragma once
// Helpers shared by the Java tests: environment variables set for one test, fake Java homes
// (a shell script that prints a version banner) and gzip-compressed tar archives.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {

// Sets variables (nullopt unsets) and puts every one back when it goes out of scope.
class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() { restore(); }
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    apply(name, value);
  }
  void restore() {
    for (const auto& [name, value] : saved_) apply(name, value);
    saved_.clear();
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// A script standing in for a Java executable: prints `banner` to standard error (as java
// -version does) and exits with `code`.
inline std::string fakeJavaScript(const std::string& banner, int code = 0) {
  std::string script = "#!/bin/sh\n";
  if (!banner.empty()) script += "echo '" + banner + "' >&2\n";
  return script + "exit " + std::to_string(code) + "\n";
}

inline std::string javaBanner(const std::string& version) {
  return "openjdk version \"" + version + "\" 2024-01-16";
}

// Writes `content` as an executable file.
inline std::filesystem::path writeExecutable(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  std::filesystem::permissions(path, std::filesystem::perms(0755));
  return path;
}

// A Java home whose bin/java prints `version`; with `release`, also a release file that
// names it.
inline std::filesystem::path makeFakeJava(const std::filesystem::path& home, const std::string& version,
                                          bool release) {
  writeExecutable(home / "bin" / "java", fakeJavaScript(javaBanner(version)));
  if (release)
    std::ofstream(home / "release") << "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" << version << "\"\n";
  return home;
}

struct TarEntry {
  std::string name;
  std::string content{};
  unsigned mode = 0644;
  char type = '0';  // '0' file, '5' folder, '2' symbolic link, '1' hard link
  std::string link{};
};

inline void writeTarGz(const std::filesystem::path& path, const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
  for (const TarEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.type) {
      case '5':
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case '2':
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.link.c_str());
        break;
      case '1':
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.link.c_str());
        break;
      default:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name << ": " << archive_error_string(a);
    if (e.type == '0') archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace tavro::testing
