// The storm datapack: its files per game version, the syntax of its functions, the rules
// they carry, its zip, and the storm tab's routes on stopped servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/temp_dir.h"
#include "servers/properties.h"
#include "fakes/test_app.h"
#include "servers/module.h"
#include "servers/storm.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// These are the forty functions every pack version holds. VersionSwitches' file count counts them
// as 40, and FunctionsAreWellFormed walks them.
const std::vector<std::string> kFunctions = {
    "load", "setup", "tick", "check_wither", "spawn", "remove", "grief_on", "grief_off",
    "storm/from_build", "storm/init", "storm/tick", "storm/eat", "storm/eat_one", "grab",
    "debris/spawn", "debris/tick", "ring/tick", "ring/add", "ring/move", "beam/tick",
    "beam/start", "beam/pull", "beam/draw", "beam/grab", "beam/hit", "beam/stop",
    "storm/minions", "storm/minion_one", "storm/missing", "storm/died", "storm/loot",
    "phase/1", "phase/2", "phase/3", "phase/4", "phase/announce", "star/check", "star/arm",
    "star/tick", "star/burst",
};

// Looks up a function by short name in a pack's path-to-text map. `plural` picks the older
// "functions/" folder, used here for 1.20.6, over "function/". A missing file gives an empty
// string, which callers read as absent.
std::string fn(const std::map<std::string, std::string>& files, const std::string& name, bool plural = false) {
  auto it = files.find("data/tavro_storm/" + std::string(plural ? "functions/" : "function/") + name + ".mcfunction");
  return it == files.end() ? "" : it->second;
}

// getline splits on '\n' only, so a final newline adds no empty last line, and a CR would stay on
// its line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Matches whole lines only, so a rule cannot pass on a fragment of a longer command.
bool hasLine(const std::string& text, const std::string& line) {
  auto all = lines(text);
  return std::find(all.begin(), all.end(), line) != all.end();
}

TEST(StormPack, VersionSwitches) {
  struct Case {
    std::string version, folder, formatKeys, scale, name;
  };
  const std::string quoted = R"(CustomName:'{"text":"Визер Шторм","color":"dark_purple","bold":true}')";
  const std::string component = R"(CustomName:{"text":"Визер Шторм","color":"dark_purple","bold":true})";
  std::vector<Case> cases = {
      {"1.20.6", "functions", R"("pack_format": 41)", "minecraft:generic.scale", quoted},
      {"1.21", "function", R"("pack_format": 48)", "minecraft:generic.scale", quoted},
      {"1.21.2", "function", R"("pack_format": 57)", "minecraft:scale", quoted},
      {"1.21.4", "function", R"("pack_format": 61)", "minecraft:scale", quoted},
      {"1.21.5", "function", R"("pack_format": 71)", "minecraft:scale", component},
      {"1.21.6", "function", R"("pack_format": 80)", "minecraft:scale", component},
      {"1.21.8", "function", R"("pack_format": 81)", "minecraft:scale", component},
      {"1.21.9", "function", "\"max_format\": 1000,\n    \"min_format\": 88", "minecraft:scale", component},
      {"1.21.10", "function", "\"max_format\": 1000,\n    \"min_format\": 88", "minecraft:scale", component},
  };
  for (const auto& c : cases) {
    auto files = stormFiles(c.version);
    bool plural = c.folder == "functions";
    // A function tag and a block tag are both checked, because tag folders switch together with
    // the function folder.
    EXPECT_NE(files.find(std::string("data/minecraft/") + (plural ? "tags/functions" : "tags/function") + "/tick.json"), files.end()) << c.version;
    EXPECT_NE(files.find(std::string("data/tavro_storm/") + (plural ? "tags/blocks" : "tags/block") + "/skip.json"), files.end()) << c.version;
    EXPECT_NE(files["pack.mcmeta"].find(c.formatKeys), std::string::npos) << c.version << "\n" << files["pack.mcmeta"];
    // pack_format must appear exactly when the expected keys use it, so the 1.21.9 and later files
    // carry only the range keys.
    EXPECT_EQ(files["pack.mcmeta"].find("pack_format") == std::string::npos, c.formatKeys.find("pack_format") == std::string::npos) << c.version;
    // hasLine needs the whole line, so phase 1's scale command must read exactly "attribute @s
    // <id> base set 2".
    EXPECT_TRUE(hasLine(fn(files, "phase/1", plural), "attribute @s " + c.scale + " base set 2")) << c.version;
    EXPECT_NE(fn(files, "spawn", plural).find(c.name + "}"), std::string::npos) << c.version;
    // The total is 40 functions, pack.mcmeta, the load and tick function tags, and ten block tags:
    // skip, core and eight look_ tags.
    EXPECT_EQ(files.size(), 40u + 1 + 2 + 10) << c.version;
  }
  // The exact text fixes key order, two-space indentation and the absence of a final newline.
  EXPECT_EQ(stormVersion("1.21.4").mcmeta,
            "{\n  \"pack\": {\n    \"description\": {\n      \"color\": \"dark_purple\",\n"
            "      \"text\": \"Визер Шторм — для Java и Bedrock (Tavro Launcher)\"\n    },\n    \"pack_format\": 61\n  }\n}");
}

// An empty version is refused with its own message, and a version below 1.20.5 is refused with a
// message naming it. 1.20.5 and 1.21.11 are accepted.
TEST(StormPack, SupportedVersions) {
  EXPECT_EQ(stormSupported("").error().text(), "не знаю версию сервера");
  EXPECT_EQ(stormSupported("1.20.4").error().text(), "Шторму нужна версия Minecraft 1.20.5 или новее (на сервере 1.20.4)");
  EXPECT_TRUE(stormSupported("1.20.5"));
  EXPECT_TRUE(stormSupported("1.21.11"));
}

// The load tag is compared byte for byte. The skip tag has 31 entries: plain ids first, then from
// index 20 objects marked not required, among them the "#minecraft:portals" tag reference. The
// core tag lists the three command block kinds, and one look_ tag exists per debris family.
TEST(StormPack, TagFiles) {
  auto files = stormFiles("1.21.4");
  EXPECT_EQ(files["data/minecraft/tags/function/load.json"], "{\n  \"replace\": false,\n  \"values\": [\n    \"tavro_storm:load\"\n  ]\n}");
  auto skip = parseJson(files["data/tavro_storm/tags/block/skip.json"]).value()["values"];
  ASSERT_EQ(skip.size(), 31u);
  EXPECT_EQ(skip[0], "minecraft:air");
  EXPECT_EQ(skip[19], "minecraft:crying_obsidian");
  EXPECT_EQ(skip[20].dump(), R"({"id":"minecraft:chiseled_bookshelf","required":false})");
  EXPECT_EQ(skip[30].dump(), R"({"id":"#minecraft:portals","required":false})");
  auto core = parseJson(files["data/tavro_storm/tags/block/core.json"]).value()["values"];
  EXPECT_EQ(core.dump(), R"(["minecraft:command_block","minecraft:chain_command_block","minecraft:repeating_command_block"])");
  for (std::string look : {"dirt", "log", "leaves", "sand", "stone", "planks", "nether", "snow"})
    EXPECT_TRUE(files.count("data/tavro_storm/tags/block/look_" + look + ".json")) << look;
}

// A small checker of function syntax: known commands, balanced brackets and quotes outside
// strings, JSON text components that parse, macro lines only where they are filled, and
// every function or block tag a line names present in the pack.
TEST(StormPack, FunctionsAreWellFormed) {
  // The first word of every command line must be one of these.
  const std::set<std::string> commands = {"scoreboard", "execute", "tag", "data", "function", "summon", "kill",
                                          "tellraw", "title", "effect", "attribute", "particle", "playsound",
                                          "setblock", "tp", "weather", "spreadplayers", "damage", "xp", "return"};
  // The three versions cover the plural folder (1.20.6), the quoted CustomName (1.21.4) and the
  // range-based pack.mcmeta (1.21.9).
  for (std::string version : {"1.20.6", "1.21.4", "1.21.9"}) {
    auto files = stormFiles(version);
    bool plural = version == "1.20.6";
    // Filled per version from calls made "with storage"; at the end it is compared with the
    // functions that use $( arguments.
    std::set<std::string> macros;  // functions that are called with storage arguments
    for (const auto& name : kFunctions) {
      std::string text = fn(files, name, plural);
      ASSERT_FALSE(text.empty()) << name;
      // A function must not begin with a blank line.
      EXPECT_NE(text.front(), '\n') << name;
      // No template placeholder may survive into the generated text.
      for (std::string placeholder : {"{A}", "{NAME}", "{D}", "{R}"}) EXPECT_EQ(text.find(placeholder), std::string::npos) << name;
      // `call` captures the called function and, in group 2, whether tavro_storm:pos or
      // tavro_storm:tmp is passed as macro arguments. `blockTag` captures a pack-local block tag
      // name.
      static const std::regex call(R"(function tavro_storm:([a-z_/0-9]+)( with storage tavro_storm:(pos|tmp))?)");
      static const std::regex blockTag(R"(#tavro_storm:([a-z_]+))");
      for (const auto& line : lines(text)) {
        // Blank lines and '#' comment lines carry no command.
        if (line.empty() || line[0] == '#') continue;
        // A leading '$' marks a macro line; it is stripped so the command word and brackets are
        // checked on the command itself.
        std::string body = line[0] == '$' ? line.substr(1) : line;
        // '$' must start exactly the lines that use $( arguments, in both directions.
        EXPECT_EQ(line[0] == '$', line.find("$(") != std::string::npos) << name << ": " << line;
        EXPECT_TRUE(commands.count(body.substr(0, body.find(' ')))) << name << ": " << line;
        // Counts (, [ and { outside double-quoted strings, skipping the character after a
        // backslash inside a string. Single quotes are not tracked, so JSON inside a quoted
        // CustomName is counted like the rest, and its double quotes still pair up.
        int depth = 0;
        bool inString = false;
        for (size_t i = 0; i < body.size(); i++) {
          char ch = body[i];
          if (inString) {
            if (ch == '\\') i++;
            else if (ch == '"') inString = false;
          } else if (ch == '"') {
            inString = true;
          } else if (ch == '{' || ch == '[' || ch == '(') {
            depth++;
          } else if (ch == '}' || ch == ']' || ch == ')') {
            // depth is read before it is decremented, so a closer met at depth 0 fails the check.
            EXPECT_GT(depth--, 0) << name << ": " << line;
          }
        }
        // Each line must end outside any string, with every bracket closed.
        EXPECT_FALSE(inString) << name << ": " << line;
        EXPECT_EQ(depth, 0) << name << ": " << line;
        // A text component starting at " {\"text\"" must parse as JSON from there to the end of
        // the line. CustomName lines are skipped, since more NBT follows the component there and
        // it would not parse alone.
        if (auto at = body.find(" {\"text\""); at != std::string::npos && body.find("CustomName") == std::string::npos) {
          EXPECT_TRUE(parseJson(body.substr(at + 1))) << name << ": " << line;
        }
        // Every called function must exist in this version's pack, and a call that passes storage
        // records its target as a macro function.
        for (std::sregex_iterator m(body.begin(), body.end(), call), end; m != end; ++m) {
          EXPECT_FALSE(fn(files, (*m)[1], plural).empty()) << name << " calls " << (*m)[1];
          if ((*m)[2].matched) macros.insert((*m)[1]);
        }
        // Every #tavro_storm: block tag a line names must exist in this version's tag folder.
        for (std::sregex_iterator m(body.begin(), body.end(), blockTag), end; m != end; ++m)
          EXPECT_TRUE(files.count(std::string("data/tavro_storm/") + (plural ? "tags/blocks/" : "tags/block/") +
                                  std::string((*m)[1]) + ".json"))
              << name << ": " << line;
      }
    }
    // A function that takes arguments uses them, and one that uses them is given them.
    for (const auto& name : kFunctions)
      EXPECT_EQ(macros.count(name) == 1, fn(files, name, plural).find("$(") != std::string::npos) << name;
  }
}

// The rules read from the generated commands: order of a tick, phases, swallowing, the beam,
// the ring, minions, death, and the players' messages.
TEST(StormPack, RulesInTheCommands) {
  // Uses 1.21.4, so fn's default singular folder applies throughout.
  auto files = stormFiles("1.21.4");
  struct Rule {
    std::string function, line;
  };
  // Each rule is a whole line that must appear in the named function. #eaten reaching 150, 500 and
  // 1200 moves to phases 2, 3 and 4. The "matches ..N" guard lets each move fire only from an
  // earlier phase. The beam runs on #beam: it starts at 200, pulls from 201 to 280 and stops from
  // 281. With #grief at 0, #eaten still grows by 120 when #m is 0.
  std::vector<Rule> rules = {
      {"load", "execute unless score #init ts matches 1 run function tavro_storm:setup"},
      {"setup", "scoreboard players set #grief ts 1"},
      {"storm/init", "function tavro_storm:phase/1"},
      {"storm/init", R"(tellraw @a {"text":"Визер Шторм пробудился! Он затягивает блоки и растёт.","color":"dark_purple","bold":true})"},
      {"phase/1", "attribute @s minecraft:max_health base set 400"},
      {"phase/2", "attribute @s minecraft:scale base set 3.5"},
      {"phase/2", "attribute @s minecraft:max_health base set 700"},
      {"phase/2", "effect give @s minecraft:resistance infinite 0 true"},
      {"phase/2", R"(title @a[distance=..160] title {"text":"Шторм растёт","color":"dark_purple"})"},
      {"phase/2", R"(title @a[distance=..160] subtitle {"text":"Его луч стал сильнее, вокруг кружатся обломки","color":"gray"})"},
      {"phase/3", "attribute @s minecraft:max_health base set 1000"},
      {"phase/3", "effect give @s minecraft:resistance infinite 1 true"},
      {"phase/3", "weather thunder"},
      {"phase/3", R"(title @a[distance=..160] title {"text":"Шторм набирает силу","color":"dark_purple"})"},
      {"phase/3", R"(title @a[distance=..160] subtitle {"text":"Появились его слуги","color":"gray"})"},
      {"phase/4", "attribute @s minecraft:scale base set 7"},
      {"phase/4", "attribute @s minecraft:max_health base set 1024"},
      {"phase/4", R"(title @a[distance=..160] title {"text":"Шторм на пределе","color":"dark_red"})"},
      {"phase/4", R"(title @a[distance=..160] subtitle {"text":"Тьма накрывает всё вокруг","color":"gray"})"},
      {"phase/announce", "execute as @a[distance=..160] at @s run playsound minecraft:entity.wither.spawn hostile @s ~ ~ ~ 4 0.5"},
      {"storm/tick", "execute if score #eaten ts matches 150.. if score #phase ts matches ..1 run function tavro_storm:phase/2"},
      {"storm/tick", "execute if score #eaten ts matches 500.. if score #phase ts matches ..2 run function tavro_storm:phase/3"},
      {"storm/tick", "execute if score #eaten ts matches 1200.. if score #phase ts matches ..3 run function tavro_storm:phase/4"},
      {"storm/tick", "execute if score #phase ts matches 4 anchored eyes positioned ^ ^ ^ run kill @e[type=minecraft:falling_block,tag=ts_debris,distance=..7.5]"},
      {"storm/tick", "execute if score #m ts matches 0 if score #grief ts matches 0 run scoreboard players add #eaten ts 120"},
      {"storm/tick", "execute if score #m ts matches 0 if score #phase ts matches 4 run effect give @a[distance=..64,gamemode=!creative,gamemode=!spectator] minecraft:darkness 7 0 true"},
      {"storm/eat", "execute if score #phase ts matches 4 run data modify storage tavro_storm:tmp r set value 18"},
      {"grab", "execute if block ~ ~ ~ #tavro_storm:skip run return 0"},
      {"debris/tick", "execute facing entity @e[type=minecraft:wither,tag=ts_storm,limit=1] eyes run tp @s ^ ^ ^0.9"},
      {"beam/tick", "execute if score #beam ts matches 200 run function tavro_storm:beam/start"},
      {"beam/tick", "execute if score #beam ts matches 201..280 run function tavro_storm:beam/pull"},
      {"beam/tick", "execute if score #beam ts matches 281.. run function tavro_storm:beam/stop"},
      {"beam/start", "execute if score #phase ts matches 4 run tag @p[distance=..48,gamemode=!creative,gamemode=!spectator] add ts_target"},
      {"beam/start", R"(title @a[tag=ts_target] actionbar {"text":"Шторм затягивает вас — бегите!","color":"dark_purple"})"},
      {"beam/pull", "execute as @a[tag=ts_target,limit=1] at @s facing entity @e[type=minecraft:wither,tag=ts_storm,limit=1] eyes run tp @s ^ ^ ^0.22"},
      {"beam/pull", "execute if score #phase ts matches 4 anchored eyes positioned ^ ^ ^ if entity @a[tag=ts_target,distance=..12] run function tavro_storm:beam/hit"},
      {"beam/draw", "execute if score #steps ts matches 40.. run return 0"},
      {"beam/hit", "damage @a[tag=ts_target,limit=1] 6 minecraft:wither by @s"},
      {"beam/hit", "effect give @a[tag=ts_target] minecraft:wither 4 1"},
      {"beam/stop", "effect give @a[tag=ts_target] minecraft:slow_falling 6 0 true"},
      {"ring/tick", "execute if score #phase ts matches 3 if score #rn ts matches ..9 run function tavro_storm:ring/add"},
      {"ring/tick", "scoreboard players add @e[type=minecraft:falling_block,tag=ts_ring] ts_ang 4"},
      {"ring/move", "execute if score #phase ts matches 4 rotated as @s positioned ~ ~10 ~ run tp @s ^ ^ ^14"},
      {"ring/add", "execute store result score @e[type=minecraft:falling_block,tag=ts_new,limit=1] ts_ang run random value 0..359"},
      {"storm/minions", "execute if score #mn ts matches 6.. run return 0"},
      {"storm/missing", "$execute in $(dim) if loaded $(x) $(y) $(z) run function tavro_storm:storm/died with storage tavro_storm:pos"},
      {"storm/died", R"(execute if score #diff ts matches 0 run tellraw @a {"text":"Шторм исчез: на мирной сложности боссов не бывает.","color":"gray"})"},
      {"storm/loot", R"(summon minecraft:item ~ ~1 ~ {Item:{id:"minecraft:nether_star",count:2}})"},
      {"storm/loot", "xp add @a[distance=..64] 300 points"},
      {"storm/from_build", R"(execute if entity @e[type=minecraft:wither,tag=ts_storm] run return run tellraw @a[distance=..64] {"text":"Шторм уже бушует в этом мире — второй не появится.","color":"gray"})"},
      {"star/arm", "execute if entity @e[type=minecraft:wither,tag=ts_storm] run return run tag @s remove ts_cand"},
      {"star/tick", "execute if score @s ts_t matches 80.. run function tavro_storm:star/burst"},
      {"remove", R"(tellraw @a {"text":"Шторм убран.","color":"gray"})"},
      {"grief_off", R"(tellraw @a {"text":"Шторм больше не ломает блоки.","color":"gray"})"},
  };
  for (const auto& r : rules) EXPECT_TRUE(hasLine(fn(files, r.function), r.line)) << r.function << ": " << r.line;

  // A tick's steps in their order.
  std::vector<std::string> order = {"check_wither", "star/check", "star/arm", "star/tick", "storm/tick", "storm/missing", "debris/tick"};
  // The tick function must be exactly these seven lines, and line i must call order[i], which pins
  // both the set of steps and their order.
  auto tick = lines(fn(files, "tick"));
  ASSERT_EQ(tick.size(), order.size());
  for (size_t i = 0; i < order.size(); i++) EXPECT_NE(tick[i].find("function tavro_storm:" + order[i]), std::string::npos) << tick[i];

  // Debris looks, in the order they are tried.
  std::vector<std::string> looks = {"grass_block", "dirt", "oak_log", "oak_leaves", "sand", "oak_planks", "netherrack", "snow_block", "stone", "cobblestone"};
  // debris/spawn has one line per look, in the listed order. Each summons a falling block of that
  // look with the same fixed NBT: no gravity, no dropped item and no damage to entities.
  auto debris = lines(fn(files, "debris/spawn"));
  ASSERT_EQ(debris.size(), looks.size());
  for (size_t i = 0; i < looks.size(); i++)
    EXPECT_NE(debris[i].find("Name:\"minecraft:" + looks[i] + "\"},Tags:[\"ts_debris\"],NoGravity:1b,Time:1,DropItem:0b,HurtEntities:0b,CancelDrop:1b}"), std::string::npos) << debris[i];
}

// writeStormZip streams the archive to a sink callback. Every piece but the last is 4096 bytes,
// entries follow the map's byte order of paths with no folder entries, and an entry's bytes match
// the generated file.
TEST(StormPack, ZipInPathOrder) {
  testing::TempDir dir;
  fs::path file = dir.path() / "storm.zip";
  std::string zip;
  std::vector<size_t> pieces;
  ASSERT_TRUE(writeStormZip([&](std::string_view bytes) { pieces.push_back(bytes.size()); zip += bytes; return true; }, "1.21.4"));
  ASSERT_GT(pieces.size(), 1u);
  for (size_t i = 0; i + 1 < pieces.size(); i++) EXPECT_EQ(pieces[i], 4096u);
  ASSERT_TRUE(writeFileAtomic(file, zip));
  auto names = listZip(file).value();
  auto files = stormFiles("1.21.4");
  std::vector<std::string> want;
  for (const auto& [path, bytes] : files) want.push_back(path);
  EXPECT_EQ(names, want);  // byte order, and no folder entries
  EXPECT_EQ(readZipEntry(file, "data/tavro_storm/function/storm/tick.mcfunction").value(), files["data/tavro_storm/function/storm/tick.mcfunction"]);

  // The sink accepts only its first piece; its false on the second call must make writeStormZip
  // fail.
  int calls = 0;
  EXPECT_FALSE(writeStormZip([&](std::string_view) { return ++calls < 2; }, "1.21.4"));
}

// Drives the storm route on servers that are never started. setLevel writes level-name into
// server.properties with Java escaping.
class StormServer : public ::testing::Test {
 protected:
  ServerManager& sm() { return serverManager(app.app()); }
  void setLevel(const std::string& id, const std::string& level) {
    ASSERT_TRUE(writeProperties(sm().Dir(id) / "server.properties", {{"level-name", level}}, PropMode::java));
  }
  Json storm(const std::string& id, const std::string& action, const std::string& player = "") {
    return parseJson(app.call("POST", "/api/servers/" + id + "/storm", Json{{"action", action}, {"player", player}}.dump()).body).value();
  }
  testing::TestApp app;
};

// stormWorldDir falls back to "world" for an empty level name. It also falls back for a parent
// reference, a slash of either kind, a drive-style colon or ".." anywhere in the name. A plain
// non-ASCII name is used as is.
TEST_F(StormServer, WorldFolderStaysInsideTheServer) {
  auto c = sm().Create("Мир", "vanilla", "1.21.4", 512, true).value();
  struct Case {
    std::string level, folder;
  };
  for (const auto& k : std::vector<Case>{{"", "world"}, {"../../etc", "world"}, {"a/b", "world"}, {"a\\b", "world"},
                                         {"C:x", "world"}, {"my..world", "world"}, {"Мой мир", "Мой мир"}}) {
    setLevel(c.id, k.level);
    EXPECT_EQ(sm().stormWorldDir(c), sm().Dir(c.id) / pathFromUtf8(k.folder)) << k.level;
  }
  // The loop's last case leaves level-name as "Мой мир", so the zip lands in that folder's
  // datapacks.
  EXPECT_EQ(sm().stormPath(c), sm().Dir(c.id) / pathFromUtf8("Мой мир") / "datapacks" / "tavro_storm.zip");
}

// On a stopped server spawn is refused until the server runs, unknown actions are refused, and
// install writes the zip for the next start.
TEST_F(StormServer, StoppedServer) {
  auto c = sm().Create("Шторм", "vanilla", "1.21.4", 512, true).value();
  EXPECT_EQ(storm(c.id, "spawn")["error"], "сначала запустите сервер");
  EXPECT_EQ(storm(c.id, "dance")["error"], "неизвестное действие");
  // The pack changes the world, so an existing world is backed up first.
  ASSERT_TRUE(writeFileAtomic(sm().Dir(c.id) / "world" / "level.dat", "level"));
  // Since world/level.dat exists, install first makes a backup, and the backups route then lists
  // exactly one.
  auto installed = storm(c.id, "install");
  EXPECT_EQ(parseJson(app.call("GET", "/api/servers/" + c.id + "/backups").body).value().size(), 1u);
  EXPECT_EQ(installed["message"], "Датапак установлен — заработает при запуске сервера") << installed.dump();
  // The info object must have exactly these keys, in this order.
  EXPECT_EQ(installed["info"].dump(), R"({"supported":true,"installed":true,"running":false,"bedrock":false})");
  ASSERT_TRUE(fs::exists(sm().stormPath(c)));
  // The zip holds one entry per generated file.
  EXPECT_EQ(listZip(sm().stormPath(c)).value().size(), stormFiles("1.21.4").size());
  EXPECT_EQ(storm(c.id, "uninstall")["message"], "Датапак удалён");
  EXPECT_FALSE(fs::exists(sm().stormPath(c)));
}

// A bedrock server is unsupported and gives a reason. An old Java version fails to install with
// the version error, and a crossplay server reports bedrock as true.
TEST_F(StormServer, UnsupportedServersSayWhy) {
  auto bedrock = sm().Create("Бедрок", "bedrock", "1.21.50", 0, true).value();
  auto info = parseJson(app.call("GET", "/api/servers/" + bedrock.id + "/storm").body).value();
  EXPECT_EQ(info["supported"], false);
  EXPECT_EQ(info["reason"], "Датапаки работают только на Java-серверах. Для игры вместе с Bedrock создайте сервер «Java + Bedrock».");
  auto old = sm().Create("Старый", "vanilla", "1.20.4", 512, true).value();
  EXPECT_EQ(storm(old.id, "install")["error"], "Шторму нужна версия Minecraft 1.20.5 или новее (на сервере 1.20.4)");
  auto cross = sm().Create("Вместе", "crossplay", "1.21.4", 512, true).value();
  EXPECT_EQ(parseJson(app.call("GET", "/api/servers/" + cross.id + "/storm").body).value()["bedrock"], true);
}

TEST_F(StormServer, PackDownload) {
  auto a = app.call("GET", "/api/storm-pack");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("Content-Type"), "application/zip");
  EXPECT_EQ(a.header("Content-Disposition"), "attachment; filename=\"tavro_storm-1.21.4.zip\"");
  testing::TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir.path() / "p.zip", a.body));
  EXPECT_EQ(readZipEntry(dir.path() / "p.zip", "pack.mcmeta").value(), stormVersion("1.21.4").mcmeta);

  auto v = app.call("GET", "/api/storm-pack?mc=%201.21.9%20");
  EXPECT_EQ(v.header("Content-Disposition"), "attachment; filename=\"tavro_storm-1.21.9.zip\"");
  auto old = app.call("GET", "/api/storm-pack?mc=1.20.4");
  EXPECT_EQ(old.status, 400);
  EXPECT_EQ(parseJson(old.body).value()["error"], "Шторму нужна версия Minecraft 1.20.5 или новее (на сервере 1.20.4)");
}

}  // namespace
}  // namespace tavro
