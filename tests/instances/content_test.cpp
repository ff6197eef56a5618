// Content folders and their sidecar on real files, and the instance content routes over real
// HTTP.
#include "instances/content.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "instances/instance.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Creates parent folders and writes the bytes. The ASSERTs stop only this helper, so a failed
// write shows up later as a failed check in the test.
void touch(const fs::path& p, std::string_view bytes = "x") {
  ASSERT_TRUE(createParents(p));
  auto w = FileWriter::create(p);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->write(bytes));
  ASSERT_TRUE(w->close());
}

// Field order is source, project id, version id, title, icon; version, title and icon are derived
// from the project string.
ContentMeta meta(const std::string& project) {
  return {"modrinth", project, "v-" + project, "Title " + project, "https://cdn.example/" + project + ".png"};
}

class ContentFolders : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path() / "minecraft"; }
  // Relative paths are converted from UTF-8, so names such as the Cyrillic world folder reach the
  // filesystem intact.
  fs::path at(std::string_view rel) const { return root() / pathFromUtf8(rel); }
  // An error is returned as a JSON string, so one EXPECT_EQ can compare either a listing or an
  // error text.
  Json listing(std::string_view folder) {
    auto files = listContent(root(), folder);
    if (!files) return files.error().text();
    return toJsonValue(*files);
  }
  testing::TempDir dir;
};

// A ".disabled" suffix is removed from the shown name and sets enabled to false. Sidecar data is
// looked up under the enabled name "mods/sodium.jar". Entries without sidecar data have no title,
// icon or source keys. Dot files are hidden even when a sidecar entry exists. The expected order
// puts sodium before Zoom, which plain byte order would not.
TEST_F(ContentFolders, ListsEntriesWithSidecarDataAndHidesDotFiles) {
  touch(at("mods/sodium.jar.disabled"), "12345");
  touch(at("mods/Zoom.jar"), "z");
  touch(at("mods/.DS_Store"));
  touch(at("mods/.hidden.jar.disabled"));
  touch(at("saves/Мой мир/level.dat"));
  recordContentMeta(root(), "mods/sodium.jar", meta("AANobbMI"));
  recordContentMeta(root(), "mods/.hidden.jar", meta("hidden"));

  EXPECT_EQ(listing("mods"), Json::parse(R"([
    {"file": "sodium.jar.disabled", "name": "sodium.jar", "size": 5, "enabled": false, "isDir": false,
     "title": "Title AANobbMI", "icon": "https://cdn.example/AANobbMI.png", "source": "modrinth"},
    {"file": "Zoom.jar", "name": "Zoom.jar", "size": 1, "enabled": true, "isDir": false}
  ])"));
  // A folder entry is listed with isDir true. A folder not created yet lists as empty, but a name
  // outside the allowed set, including "..", is an error.
  auto saves = listing("saves");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["name"], "Мой мир");
  EXPECT_EQ(saves[0]["isDir"], true);
  EXPECT_EQ(listing("shaderpacks"), Json::array());  // no folder yet
  EXPECT_EQ(listing("config"), "неизвестная папка");
  EXPECT_EQ(listing(".."), "неизвестная папка");
}

// Toggling adds or removes the ".disabled" suffix by renaming. The sidecar bytes stay identical,
// since entries are keyed by the enabled name.
TEST_F(ContentFolders, ToggleTwiceRestoresTheNameAndLeavesTheSidecar) {
  touch(at("mods/sodium.jar"), "mod");
  recordContentMeta(root(), "mods/sodium.jar", meta("AANobbMI"));
  std::string before = *readFile(root() / kContentSidecar);

  ASSERT_TRUE(toggleContent(root(), "mods", "sodium.jar"));
  EXPECT_TRUE(fs::exists(at("mods/sodium.jar.disabled")));
  EXPECT_FALSE(fs::exists(at("mods/sodium.jar")));
  ASSERT_TRUE(toggleContent(root(), "mods", "sodium.jar.disabled"));
  EXPECT_EQ(*readFile(at("mods/sodium.jar")), "mod");
  EXPECT_FALSE(fs::exists(at("mods/sodium.jar.disabled")));
  EXPECT_EQ(*readFile(root() / kContentSidecar), before);

  // Switching one copy on or off never overwrites the other copy of the same mod.
  touch(at("mods/sodium.jar.disabled"), "older");
  auto st = toggleContent(root(), "mods", "sodium.jar");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "«sodium.jar.disabled» уже есть в папке");
  EXPECT_EQ(*readFile(at("mods/sodium.jar.disabled")), "older");
  EXPECT_EQ(*readFile(at("mods/sodium.jar")), "mod");

  // A missing file fails; "configs" is not one of the allowed folders.
  EXPECT_FALSE(toggleContent(root(), "mods", "missing.jar"));
  EXPECT_EQ(toggleContent(root(), "configs", "a.jar").error().text(), "неизвестная папка");
}

// Each name that is empty, absolute, uses a drive, or leads out through either slash is refused
// with the path error by both toggle and delete. rfind at 0 checks the prefix. The three files
// inside and outside the folder must be unchanged.
TEST_F(ContentFolders, NamesThatLeaveTheFolderAreRefused) {
  touch(at("options.txt"), "keep");
  touch(at("mods/a.jar"), "keep");
  touch(dir.path() / "outside.jar", "keep");
  for (const char* name : {"../options.txt", "..", "../../outside.jar", "a/../../options.txt", "..\\options.txt",
                           "/etc/passwd", "C:\\outside.jar", "", "a.jar/.."}) {
    SCOPED_TRACE(name);
    auto toggled = toggleContent(root(), "mods", name);
    ASSERT_FALSE(toggled);
    EXPECT_EQ(toggled.error().text().rfind("недопустимый путь: ", 0), 0u) << toggled.error().text();
    auto deleted = deleteContent(root(), "mods", name);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text().rfind("недопустимый путь: ", 0), 0u) << deleted.error().text();
  }
  EXPECT_EQ(*readFile(at("options.txt")), "keep");
  EXPECT_EQ(*readFile(at("mods/a.jar")), "keep");
  EXPECT_EQ(*readFile(dir.path() / "outside.jar"), "keep");
}

// Deleting a world removes its folder with all its contents, and leaves other worlds untouched.
TEST_F(ContentFolders, DeleteRemovesWorldFoldersAndSidecarEntries) {
  touch(at("saves/My World/level.dat"));
  touch(at("saves/My World/region/r.0.0.mca"));
  touch(at("saves/Other/level.dat"));
  ASSERT_TRUE(deleteContent(root(), "saves", "My World"));
  EXPECT_FALSE(fs::exists(at("saves/My World")));
  EXPECT_TRUE(fs::exists(at("saves/Other/level.dat")));

  // A disabled mod loses the entry recorded under its enabled name; others stay.
  touch(at("mods/sodium.jar.disabled"));
  touch(at("mods/lithium.jar"));
  recordContentMeta(root(), "mods/sodium.jar", meta("AANobbMI"));
  recordContentMeta(root(), "mods/lithium.jar", meta("gvQqBUqZ"));
  ASSERT_TRUE(deleteContent(root(), "mods", "sodium.jar.disabled"));
  EXPECT_FALSE(fs::exists(at("mods/sodium.jar.disabled")));
  auto left = loadContentMeta(root());
  EXPECT_EQ(left.count("mods/sodium.jar"), 0u);
  EXPECT_EQ(left.count("mods/lithium.jar"), 1u);
}

// IDs are "source:projectId", taken only from entries whose file exists, whether enabled or
// disabled. The entry for a missing file is skipped but stays in the sidecar.
TEST_F(ContentFolders, InstalledProjectsNeedTheirFile) {
  touch(at("mods/present.jar"));
  touch(at("mods/off.jar.disabled"));
  touch(at("resourcepacks/pack.zip"));
  recordContentMeta(root(), "mods/present.jar", meta("present"));
  recordContentMeta(root(), "mods/off.jar", meta("off"));
  recordContentMeta(root(), "mods/gone.jar", meta("gone"));
  recordContentMeta(root(), "resourcepacks/pack.zip", {"curseforge", "238222", "4712866", "Pack", ""});
  EXPECT_EQ(installedProjectIDs(root()),
            (std::set<std::string>{"curseforge:238222", "modrinth:off", "modrinth:present"}));
  EXPECT_EQ(loadContentMeta(root()).count("mods/gone.jar"), 1u);  // counted out, not dropped
}

// Values of the wrong type become empty strings and entries that are not objects are dropped.
// Nested objects are not searched. A top level that is not an object, or text that does not parse,
// yields an empty map.
TEST_F(ContentFolders, SidecarReadLikeAnyRecordFile) {
  // Keys in any letter case; values of the wrong type, entries that are not records and
  // deeper levels passed over.
  touch(root() / kContentSidecar, R"({
    "mods/a.jar": {"SOURCE": "modrinth", "projectId": "A", "versionId": 7, "title": ["x"], "icon": null,
                   "extra": {"title": "deep"}},
    "mods/b.jar": "not a record",
    "mods/c.jar": [{"source": "curseforge"}],
    "mods/d.jar": {"source": "curseforge", "projectId": "238222"}
  })");
  auto meta = loadContentMeta(root());
  ASSERT_EQ(meta.size(), 2u);
  EXPECT_EQ(toJson(meta["mods/a.jar"]), Json::parse(R"({"source": "modrinth", "projectId": "A", "versionId": "",
                                                        "title": "", "icon": ""})"));
  EXPECT_EQ(meta["mods/d.jar"].projectId, "238222");
  for (const char* broken : {"[{\"source\": \"modrinth\"}]", "\"text\"", "{\"mods/a.jar\": {\"source\": \"modrinth\"}"}) {
    touch(root() / kContentSidecar, broken);
    EXPECT_TRUE(loadContentMeta(root()).empty()) << broken;
  }
}

// A sidecar that does not parse counts as empty everywhere, and the listing still works. The next
// record writes a fresh file, so the damaged one does not block new data.
TEST_F(ContentFolders, UnreadableSidecarCountsAsEmpty) {
  touch(root() / kContentSidecar, "{not json");
  touch(at("mods/a.jar"));
  EXPECT_TRUE(loadContentMeta(root()).empty());
  EXPECT_TRUE(installedProjectIDs(root()).empty());
  EXPECT_EQ(listing("mods").size(), 1u);
  recordContentMeta(root(), "mods/a.jar", meta("a"));  // a damaged sidecar is replaced
  EXPECT_EQ(loadContentMeta(root()).size(), 1u);
  // Keys sorted, record fields in their order, two-space indentation.
  EXPECT_EQ(*readFile(root() / kContentSidecar), R"({
  "mods/a.jar": {
    "source": "modrinth",
    "projectId": "a",
    "versionId": "v-a",
    "title": "Title a",
    "icon": "https://cdn.example/a.png"
  }
})");
}

// 8 threads each record 25 distinct entries, 200 in all, with deletes of nonexistent files in
// between. All 200 must be present at the end, which requires each sidecar read-modify-write to be
// serialized.
TEST_F(ContentFolders, ConcurrentWritersLoseNoEntry) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string name = "mods/m" + std::to_string(t) + "-" + std::to_string(i) + ".jar";
        recordContentMeta(root(), name, meta(name));
        if (i % 5 == 0) (void)deleteContent(root(), "mods", "none" + std::to_string(t) + ".jar");
      }
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(loadContentMeta(root()).size(), static_cast<size_t>(kThreads * kEach));
}

class ContentRoutes : public ::testing::Test {
 protected:
  // Saves a new instance through the test app and keeps its id and game folder, so the routes are
  // exercised against a stored instance.
  void SetUp() override {
    Instance inst = newInstance("Моя сборка", "1.20.1", "fabric", "0.16.14");
    ASSERT_TRUE(saveInstance(t.app(), inst));
    id = inst.id;
    root = instanceGameDir(t.app(), inst);
  }
  // An empty response body is returned as null Json, so only non-empty bodies are parsed.
  Json call(const std::string& method, const std::string& target, const std::string& body = "") {
    auto a = t.call(method, target, body);
    return a.body.empty() ? Json() : Json::parse(a.body);
  }
  testing::TestApp t;
  std::string id;
  fs::path root;
};

// The list, toggle and delete routes act on the instance's game folder, with body keys matched in
// any case.
TEST_F(ContentRoutes, ListToggleDelete) {
  touch(root / "mods" / "sodium.jar");
  EXPECT_EQ(call("GET", "/api/instances/" + id + "/content?kind=mods")[0]["file"], "sodium.jar");
  // Body keys in any letter case.
  EXPECT_EQ(call("POST", "/api/instances/" + id + "/content/toggle", R"({"KIND": "mods", "File": "sodium.jar"})"),
            Json::parse(R"({"ok": true})"));
  EXPECT_TRUE(fs::exists(root / "mods" / "sodium.jar.disabled"));
  EXPECT_EQ(call("POST", "/api/instances/" + id + "/content/delete", R"({"kind": "mods", "file": "sodium.jar.disabled"})"),
            Json::parse(R"({"ok": true})"));
  EXPECT_FALSE(fs::exists(root / "mods" / "sodium.jar.disabled"));

  // Only toggle and delete are actions; any other name gives an unknown-action error.
  EXPECT_EQ(call("POST", "/api/instances/" + id + "/content/rename", "{}")["error"], "неизвестное действие");
  // An unreadable body counts as empty: no folder named.
  EXPECT_EQ(call("POST", "/api/instances/" + id + "/content/toggle", "{broken")["error"], "неизвестная папка");
  // Delete refuses a name that climbs to instance.json, and that file must still exist afterwards.
  // An unknown instance id gives the not-found error on both the list and the action routes.
  EXPECT_EQ(call("POST", "/api/instances/" + id + "/content/delete", R"({"kind": "mods", "file": "../../instance.json"})")["error"],
            "недопустимый путь: \"../../instance.json\"");
  EXPECT_TRUE(fs::exists(instanceDir(t.app(), id) / "instance.json"));
  EXPECT_EQ(call("GET", "/api/instances/nope-0000/content?kind=mods")["error"], "сборка не найдена");
  EXPECT_EQ(call("POST", "/api/instances/nope-0000/content/rename", "{}")["error"], "сборка не найдена");
}

// The uploaded name keeps only its last component after the backslash, and ':' becomes '_'.
// Uploads to saves, config or an empty kind are refused, and the refusal does not even create the
// saves folder.
TEST_F(ContentRoutes, UploadStoresIntoTheFolderButNeverIntoSaves) {
  auto stored = t.upload("/api/instances/" + id + "/upload?kind=mods", {{"C:\\Users\\me\\Fancy:Mod.jar", "jar"}});
  EXPECT_EQ(Json::parse(stored.body), Json::parse(R"(["Fancy_Mod.jar"])"));
  EXPECT_EQ(*readFile(root / "mods" / "Fancy_Mod.jar"), "jar");
  for (const char* kind : {"saves", "config", ""}) {
    auto refused = t.upload("/api/instances/" + id + "/upload?kind=" + kind, {{"w.zip", "zip"}});
    EXPECT_EQ(Json::parse(refused.body)["error"], "в эту папку нельзя загружать") << kind;
  }
  EXPECT_FALSE(fs::exists(root / "saves"));
  EXPECT_EQ(Json::parse(t.upload("/api/instances/nope-0000/upload?kind=mods", {{"a.jar", "a"}}).body)["error"],
            "сборка не найдена");
}

}  // namespace
}  // namespace tavro
