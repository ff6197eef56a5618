// World backups of stopped servers through the real routes: what a backup holds, the limit
// of kept backups, restoring with the current world kept, and names that are not backups.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/test_app.h"
#include "servers/module.h"
#include "servers/properties.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestApp;

// Each test gets its own TestApp; the helpers drive the app through its HTTP routes with `t.call`
// and use the app's ServerManager only to set up files and to find paths that the routes do not
// return.
class ServerBackups : public ::testing::Test {
 protected:
  ServerManager& sm() { return serverManager(t.app()); }

  // A stopped Java server whose active world is `world` with a nether beside it.
  std::string javaServer() {
    auto c = sm().Create("Дом", "vanilla", "1.21.4", 0, true).value();
    const fs::path dir = sm().Dir(c.id);
    EXPECT_TRUE(writeFileAtomic(dir / "world/level.dat", "level one"));
    EXPECT_TRUE(writeFileAtomic(dir / "world/region/r.0.0.mca", std::string(300000, 'r')));
    // session.lock is written so that StoppedServerCopiedDirectly can check it is left out: the
    // expected entry list of the zip does not contain it.
    EXPECT_TRUE(writeFileAtomic(dir / "world/session.lock", "held"));
    EXPECT_TRUE(writeFileAtomic(dir / "world_nether/DIM-1/region/r.0.0.mca", "nether"));
    // A second world that level-name does not point at. It is not archived at first, and
    // RestoreBringsBackTheWorldAndKeepsTheCurrentOne later makes it the active one.
    EXPECT_TRUE(writeFileAtomic(dir / "other/level.dat", "not the active world"));
    return c.id;
  }
  // A body that does not parse becomes a default Json, so the checks on it fail instead of
  // dereferencing an empty optional.
  Json call(const std::string& method, const std::string& target, const std::string& body = "") {
    auto a = t.call(method, target, body);
    auto doc = parseJson(a.body);
    return doc ? *doc : Json();
  }
  // Starts a task route and waits for the task; its view.
  TaskView runTask(const std::string& method, const std::string& target) {
    Json answer = call(method, target);
    EXPECT_TRUE(answer.contains("taskId")) << answer.dump();
    // Without a task id there is nothing to wait for, and `answer["taskId"]` would be missing; the
    // empty view carries no "done" status.
    if (!answer.contains("taskId")) return {};
    auto task = t.app().tasks.Get(answer["taskId"].get<std::string>());
    // Polls every 20 ms for at most 1500 rounds, which caps the wait at about 30 s. The view comes
    // back whatever its status, so callers check for "done" themselves.
    for (int i = 0; i < 1500 && task->view().status == "running"; i++) std::this_thread::sleep_for(20ms);
    return task->view();
  }
  std::vector<std::string> names(const std::string& id) {
    std::vector<std::string> out;
    Json list = call("GET", "/api/servers/" + id + "/backups");
    // The list route's order is kept as it is; the limit test relies on it being newest first.
    for (const auto& b : list) out.push_back(b["name"]);
    return out;
  }
  std::string backup(const std::string& id) {
    auto v = runTask("POST", "/api/servers/" + id + "/backups");
    EXPECT_EQ(v.status, "done") << v.error;
    // The new backup's file name is read from the task result's "backup" field; without a result
    // the name is empty and the expectation above has already failed.
    return v.result ? (*v.result)["backup"].get<std::string>() : "";
  }
  fs::path backupPath(const std::string& id, const std::string& name) {
    // Backups live in `<root>/<id>/backups/<name>`. pathFromUtf8 turns the UTF-8 strings into
    // filesystem paths.
    return sm().root() / pathFromUtf8(id) / "backups" / pathFromUtf8(name);
  }

  TestApp t;
};

TEST_F(ServerBackups, StoppedServerCopiedDirectly) {
  std::string id = javaServer();
  // Before any backup, the list is an empty JSON array rather than null or an error.
  EXPECT_EQ(call("GET", "/api/servers/" + id + "/backups"), Json::array());
  std::string name = backup(id);
  EXPECT_TRUE(name.ends_with("Z.zip")) << name;
  auto list = call("GET", "/api/servers/" + id + "/backups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], name);
  // The reported size must equal the zip's size on disk.
  EXPECT_EQ(list[0]["size"].get<int64_t>(), static_cast<int64_t>(fs::file_size(backupPath(id, name))));
  EXPECT_TRUE(list[0]["created"].is_string());

  auto entries = listZip(backupPath(id, name)).value();
  // The entries are sorted because the order inside the zip is not part of what is checked.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"world/level.dat", "world/region/r.0.0.mca",
                                               "world_nether/DIM-1/region/r.0.0.mca"}));
  EXPECT_EQ(readZipEntry(backupPath(id, name), "world/level.dat").value(), "level one");
  // Nothing is left under a temporary name.
  EXPECT_EQ(dirEntriesSorted(backupPath(id, name).parent_path()).size(), 1u);

  // A Bedrock server's world is its folder under worlds/.
  auto b = sm().Create("Край", "bedrock", "", 0, false).value();
  // For Bedrock, the zip paths are relative to worlds/. The expected single entry shows that only
  // "Bedrock level" is archived and that "Other" is left out.
  ASSERT_TRUE(writeFileAtomic(sm().Dir(b.id) / "worlds/Bedrock level/db/CURRENT", "MANIFEST-1"));
  ASSERT_TRUE(writeFileAtomic(sm().Dir(b.id) / "worlds/Other/level.dat", "other"));
  std::string bname = backup(b.id);
  EXPECT_EQ(listZip(backupPath(b.id, bname)).value(), std::vector<std::string>{"Bedrock level/db/CURRENT"});

  // A server without a world has nothing to back up.
  auto empty = sm().Create("Пусто", "paper", "1.21.4", 0, true).value();
  // A server with no world files at all makes the backup task fail with the "no world yet"
  // message.
  auto v = runTask("POST", "/api/servers/" + empty.id + "/backups");
  EXPECT_EQ(v.error, "у сервера ещё нет мира");
  // backupBeforeChange still returns success for that server, so having nothing to back up does
  // not block a change.
  EXPECT_TRUE(sm().backupBeforeChange(Context::background(), nullptr, empty.id));
}

TEST_F(ServerBackups, EleventhBackupRemovesTheOldestAndTheLimitIsASetting) {
  std::string id = javaServer();
  std::vector<std::string> made;
  // Eleven backups against the default limit of 10, so exactly one of them, the oldest, has to be
  // pruned.
  for (int i = 0; i < 11; i++) made.push_back(backup(id));
  auto list = names(id);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), made.back());  // newest first
  EXPECT_EQ(std::find(list.begin(), list.end(), made.front()), list.end());
  // Pruning deletes the oldest file from disk as well as from the list.
  EXPECT_FALSE(fs::exists(backupPath(id, made.front())));

  Json view = call("GET", "/api/servers/" + id);
  EXPECT_EQ(view["keepBackups"], 10);
  // PATCH answers with the updated server view.
  view = call("PATCH", "/api/servers/" + id, R"({"keepBackups":3})");
  EXPECT_EQ(view["keepBackups"], 3);
  // 0 is outside the allowed range, so the setting keeps its previous value of 3, and the answer
  // still carries the view.
  EXPECT_EQ(call("PATCH", "/api/servers/" + id, R"({"keepBackups":0})")["keepBackups"], 3);  // out of range
  std::string newest = backup(id);
  // There were 10 backups, one more makes 11, and the limit of 3 keeps the newest three: the new
  // one, made[10] and made[9].
  EXPECT_EQ(names(id), (std::vector<std::string>{newest, made[10], made[9]}));
}

TEST_F(ServerBackups, RestoreBringsBackTheWorldAndKeepsTheCurrentOne) {
  std::string id = javaServer();
  const fs::path dir = sm().Dir(id);
  // The backup holds "level one", the region file and the nether.
  std::string old = backup(id);
  // The world moves on: changed, a file added, the nether gone, another world active.
  ASSERT_TRUE(writeFileAtomic(dir / "world/level.dat", "level two"));
  ASSERT_TRUE(writeFileAtomic(dir / "world/new.dat", "new"));
  fs::remove_all(dir / "world_nether");

  auto v = runTask("POST", "/api/servers/" + id + "/backups/" + old + "/restore");
  ASSERT_EQ(v.status, "done") << v.error;
  EXPECT_EQ(readFile(dir / "world/level.dat").value(), "level one");
  // The restore replaces the world folder rather than merging into it: a file added after the
  // backup is gone.
  EXPECT_FALSE(fs::exists(dir / "world/new.dat"));
  EXPECT_EQ(readFile(dir / "world_nether/DIM-1/region/r.0.0.mca").value(), "nether");
  // The staging folder for the restore must not remain once the task is done.
  EXPECT_FALSE(fs::exists(sm().root() / pathFromUtf8(id) / "restore-tmp"));

  auto list = names(id);
  // The restore first backs up the current world, so there are now two backups, and the one made
  // by the restore comes first.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], old);
  // That pre-restore backup holds the world as it was just before the restore, including the added
  // file.
  EXPECT_EQ(readZipEntry(backupPath(id, list[0]), "world/level.dat").value(), "level two");
  EXPECT_EQ(readZipEntry(backupPath(id, list[0]), "world/new.dat").value(), "new");

  // A backup of another world makes that world the active one again; the world that was
  // active stays where it is (and in a backup of its own).
  ASSERT_TRUE(writeFileAtomic(dir / "world/level.dat", "level three"));
  // level-name now points at "other", which becomes the active world.
  ASSERT_TRUE(writeProperties(dir / "server.properties", {{"level-name", "other"}}, PropMode::java));
  v = runTask("POST", "/api/servers/" + id + "/backups/" + old + "/restore");
  ASSERT_EQ(v.status, "done") << v.error;
  // Restoring a backup of "world" switches level-name back to "world".
  EXPECT_EQ(readProperties(dir / "server.properties", PropMode::java)["level-name"], "world");
  EXPECT_EQ(readFile(dir / "world/level.dat").value(), "level one");
  // The world that was active before the restore is left in place.
  EXPECT_EQ(readFile(dir / "other/level.dat").value(), "not the active world");
  // The pre-restore backup archived the world that was active at that time, "other".
  EXPECT_EQ(readZipEntry(backupPath(id, names(id)[0]), "other/level.dat").value(), "not the active world");
}

TEST_F(ServerBackups, NamesMustBeBackupsOfThatServer) {
  std::string id = javaServer();
  std::string name = backup(id);
  ASSERT_TRUE(writeFileAtomic(sm().root() / pathFromUtf8(id) / "backups/notes.zip", "x"));
  // Neither a foreign zip nor a leftover `.part` file next to a real backup shows up in the list.
  ASSERT_TRUE(writeFileAtomic(sm().root() / pathFromUtf8(id) / "backups" / pathFromUtf8(name + ".part"), "x"));
  EXPECT_EQ(names(id), std::vector<std::string>{name});
  // Each of these must be rejected with "копия не найдена" by both delete and restore. The list
  // covers a foreign zip, a partial file, a name in backup form that is not a real backup, and the
  // server's own config file name.
  for (const std::string& bad : std::vector<std::string>{"notes.zip", name + ".part", "2026-13-45T99-00-00Z.zip", "tavro-server.json"}) {
    EXPECT_EQ(call("DELETE", "/api/servers/" + id + "/backups/" + bad)["error"], "копия не найдена") << bad;
    EXPECT_EQ(call("POST", "/api/servers/" + id + "/backups/" + bad + "/restore")["error"], "копия не найдена") << bad;
  }
  // Names that would leave the folder never reach a file, however the address is written.
  for (std::string bad : {"..%2Ftavro-server.json", "%2E%2E%2Ftavro-server.json", "..%5Ctavro-server.json"}) {
    EXPECT_NE(t.call("DELETE", "/api/servers/" + id + "/backups/" + bad).status, 200) << bad;
    EXPECT_NE(t.call("POST", "/api/servers/" + id + "/backups/" + bad + "/restore").status, 200) << bad;
  }
  // After all those attempts, both the server config and the foreign zip are still on disk.
  EXPECT_TRUE(fs::exists(sm().cfgPath(id)));
  EXPECT_TRUE(fs::exists(sm().root() / pathFromUtf8(id) / "backups/notes.zip"));
  EXPECT_EQ(call("GET", "/api/servers/nope/backups")["error"], "сервер не найден");
  // A successful delete answers exactly `{"ok":true}`.
  EXPECT_EQ(call("DELETE", "/api/servers/" + id + "/backups/" + name).dump(), R"({"ok":true})");
  EXPECT_EQ(names(id), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavro
