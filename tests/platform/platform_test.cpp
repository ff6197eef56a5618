/*
 * Exercises the POSIX platform layer: sealing and opening secrets with a per-user key file,
 * listing network interfaces, and starting detached programs. The secret tests use SecretTest.
 * Before each test it points HOME and XDG_CONFIG_HOME at subfolders of a fresh temporary folder
 * that do not exist yet, so protectSecret must create the key and its folders there, and the whole
 * folder is deleted afterwards. The detached-start tests never wait on the child directly: they
 * poll with eventually() for a file the child writes and for the child's disappearance.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "core/utf8_path.h"

namespace tavro::platform {
namespace {

namespace fs = std::filesystem;

// Waits up to ten seconds for `ready`; processes we start are not under the program clock.
template <typename F>
bool eventually(F ready) {
  // 1000 tries with a 10 ms sleep after each give the ten-second bound.
  for (int i = 0; i < 1000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check after the final sleep, so a condition that became true during it still counts.
  return ready();
}

// mkdtemp replaces the trailing six X characters in place, so the template lives in a writable
// string that is returned after the call. The name holds blanks and Cyrillic letters, so every
// path built from it tests UTF-8 and quoting. On failure only the expectation fails, and the
// unchanged template is returned.
fs::path makeTempDir() {
  std::string tmpl = pathToUtf8(fs::temp_directory_path() / pathFromUtf8("tavro платформа XXXXXX"));
  EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
  return tmpl;
}

// Points HOME and XDG_CONFIG_HOME into a fresh folder and puts them back afterwards.
class SecretTest : public ::testing::Test {
 protected:
  // Neither subfolder is created here, so the tests also check that protectSecret creates the
  // folders it needs.
  void SetUp() override {
    dir_ = makeTempDir();
    setenv("HOME", (dir_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  // Both variables get back their values from construction time, or are unset if they were absent,
  // and then the key file goes with the folder.
  void TearDown() override {
    restore("HOME", home_);
    restore("XDG_CONFIG_HOME", xdgConfig_);
    fs::remove_all(dir_);
  }
  // Captures an environment variable, with nullopt standing for "not set" so that restore can tell
  // unset apart from empty.
  static std::optional<std::string> saved(const char* name) {
    const char* v = getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  }
  // Key location under XDG_CONFIG_HOME as SetUp set it; FallsBackToHomeConfig checks that this
  // path stays absent.
  fs::path keyFile() const { return dir_ / "config/tavro-launcher/secret.key"; }

  // These initialisers run at construction, before SetUp changes the variables, so they keep the
  // caller's original values.
  const std::optional<std::string> home_ = saved("HOME");
  const std::optional<std::string> xdgConfig_ = saved("XDG_CONFIG_HOME");
  fs::path dir_;
};

TEST_F(SecretTest, RoundTripsAndKeepsTheKeyPrivate) {
  // The explicit length 14 keeps the embedded NUL and the byte after it: six two-byte Cyrillic
  // letters make 12 bytes, plus the NUL and 'x'.
  for (std::string plain : {std::string(), std::string("token-123"), std::string("пароль\0x", 14)}) {
    auto sealed = protectSecret(plain);
    ASSERT_TRUE(sealed.ok()) << sealed.error().text();
    EXPECT_TRUE(sealed->starts_with("v1:")) << *sealed;
    auto back = unprotectSecret(*sealed);
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(*back, plain);
  }
  // A fresh nonce each time: equal secrets do not give equal texts.
  EXPECT_NE(*protectSecret("same"), *protectSecret("same"));

  // Checked after the secrets above have created it: the key file must be owner read/write only
  // and exactly 32 bytes. Masking with 0777 drops the file-type bits from st_mode.
  struct stat st {};
  ASSERT_EQ(stat(keyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  // The folder holding the key must be owner-only as well.
  ASSERT_EQ(stat(keyFile().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Once XDG_CONFIG_HOME is unset, the key goes under HOME/.config, and nothing is written at the
// XDG location.
TEST_F(SecretTest, FallsBackToHomeConfig) {
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(protectSecret("x").ok());
  EXPECT_TRUE(fs::exists(dir_ / "home/.config/tavro-launcher/secret.key"));
  EXPECT_FALSE(fs::exists(keyFile()));
}

TEST_F(SecretTest, RefusesForeignAndAlteredTexts) {
  auto sealed = protectSecret("a secret worth keeping");
  ASSERT_TRUE(sealed.ok());
  std::string tampered = *sealed;
  // The ternary always changes the character, even when it was already 'A'.
  char& c = tampered[tampered.size() / 2];
  c = c == 'A' ? 'B' : 'A';

  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"a secret worth keeping", "not a protected value"},
      {"v1:", "not a protected value"},
      {"v1:not base64!", "not a protected value"},
      {"v1:AAAA", "not a protected value"},
      {tampered, "protected value does not match this user's key"},
  };
  for (const Case& tc : cases) {
    auto r = unprotectSecret(tc.text);
    ASSERT_FALSE(r.ok()) << tc.text;
    EXPECT_EQ(r.error().text(), tc.error) << tc.text;
  }

  // A different user's key (here: a replaced key file) cannot open it either.
  fs::remove(keyFile());
  // The key file was removed just above, so this call writes a new key, and the earlier text no
  // longer opens.
  ASSERT_TRUE(protectSecret("new key").ok());
  EXPECT_FALSE(unprotectSecret(*sealed).ok());
}

// Eight threads seal a secret at once while no key file exists. Every result must open with the
// one key left on disk, so no thread may keep a key that another thread then overwrote.
TEST_F(SecretTest, ConcurrentFirstUseAgreesOnOneKey) {
  constexpr int kThreads = 8;
  std::vector<std::string> sealed(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      auto r = protectSecret("shared");
      if (r.ok()) sealed[i] = *r;
    });
  for (auto& t : threads) t.join();
  for (const std::string& s : sealed) {
    auto back = unprotectSecret(s);
    ASSERT_TRUE(back.ok()) << s << ": " << back.error().text();
    EXPECT_EQ(*back, "shared");
  }
  // directory_iterator skips "." and "..", so a count of 1 means only secret.key is left and no
  // temporary file remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(keyFile().parent_path()), fs::directory_iterator()), 1);
}

// The loopback interface is found by the raw four bytes 127.0.0.1. Its name must appear only once
// in the list, so all addresses of one interface are gathered in one entry.
TEST(NetworkInterfaces, ListsLoopback) {
  auto ifaces = networkInterfaces();
  auto lo = std::find_if(ifaces.begin(), ifaces.end(), [](const NetInterface& i) {
    return std::any_of(i.addresses.begin(), i.addresses.end(), [](const NetAddress& a) {
      return a.ip == std::vector<uint8_t>{127, 0, 0, 1};
    });
  });
  ASSERT_NE(lo, ifaces.end());
  EXPECT_TRUE(lo->loopback);
  EXPECT_TRUE(lo->up);
  for (const NetAddress& a : lo->addresses) EXPECT_TRUE(a.ip.size() == 4 || a.ip.size() == 16);
  EXPECT_EQ(
      std::count_if(ifaces.begin(), ifaces.end(), [&](const NetInterface& i) { return i.name == lo->name; }),
      1);
}

// The failure text is "exec:", then the quoted program name, then the system's error message.
TEST(StartDetached, ReportsAMissingProgram) {
  Status st = startDetached({"tavro-no-such-program", "x"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "exec: \"tavro-no-such-program\": No such file or directory");
}

// The child runs in its own session, reads an empty standard input and is reaped once done.
TEST(StartDetached, RunsTheChildApart) {
  fs::path dir = makeTempDir();
  fs::path out = dir / "out";
  // The shell writes its own pid, field 6 of its /proc stat line (the session id), and all of its
  // standard input to a .tmp file, then renames it. The poll below therefore sees the file only
  // once it is complete.
  std::string script = "{ echo $$; cut -d' ' -f6 /proc/$$/stat; cat; } > '" + pathToUtf8(out) + ".tmp' && mv '" +
                       pathToUtf8(out) + ".tmp' '" + pathToUtf8(out) + "'";
  // Our own standard input holds text, so a child that inherited it would copy that text.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The write end is closed, so a child reading this pipe would get "leaked" and then end of file.
  ASSERT_EQ(write(fds[1], "leaked", 6), 6);
  close(fds[1]);
  // The real standard input is saved here and put back right after the start, before any assertion
  // can leave the test early.
  int savedStdin = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  Status started = startDetached({"/bin/sh", "-c", script});
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  ASSERT_TRUE(started.ok()) << started.error().text();
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));

  std::ifstream in(out);
  pid_t pid = 0, session = 0;
  in >> pid >> session;
  std::string rest;
  in >> rest;
  EXPECT_GT(pid, 0);
  // A session id equal to the pid means the child leads a session of its own.
  EXPECT_EQ(session, pid);
  // An empty rest means cat copied nothing, so the pipe on our standard input did not reach the
  // child.
  EXPECT_EQ(rest, "");
  // Signal 0 only probes for the process. ESRCH means no process table entry is left, not even a
  // zombie, so the child was reaped.
  EXPECT_TRUE(eventually([&] { return kill(pid, 0) == -1 && errno == ESRCH; })) << "zombie " << pid;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavro::platform
