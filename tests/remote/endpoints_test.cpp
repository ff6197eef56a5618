/*
 * Checks how endpoint addresses are loaded from endpoints.json in a data folder, and how
 * endpointsAllAt builds every address from a single base. Without the file, or with a file that
 * does not parse, every default applies. Keys that match set their field, while wrong types and
 * unknown keys leave the defaults alone.
 */
#include "remote/endpoints.h"

#include <gtest/gtest.h>

#include "core/json_impl.h"
#include "fakes/temp_dir.h"

namespace tavro {
namespace {

TEST(Endpoints, DefaultsAndOverrides) {
  testing::TempDir d;
  Endpoints none = loadEndpoints(d.path());
  EXPECT_EQ(none.mojangMeta, "https://piston-meta.mojang.com");
  EXPECT_EQ(none.mojangRuntime.size(), 2u);
  EXPECT_EQ(toJson(none).size(), 33u);

  // The upper-case key still sets modrinthApi. A plain string for publicIp becomes a one-element
  // list, and the number 3 inside mojangRuntime is dropped.
  d.write("endpoints.json", R"({"MODRINTHAPI": "http://127.0.0.1:9/v2", "publicIp": "http://127.0.0.1:9/ip",
                               "mojangRuntime": ["http://a", "http://b", 3], "fabricMeta": 7, "other": "x"})");
  Endpoints e = loadEndpoints(d.path());
  EXPECT_EQ(e.modrinthApi, "http://127.0.0.1:9/v2");
  EXPECT_EQ(e.publicIp, std::vector<std::string>{"http://127.0.0.1:9/ip"});
  EXPECT_EQ(e.mojangRuntime, (std::vector<std::string>{"http://a", "http://b"}));
  EXPECT_EQ(e.fabricMeta, "https://meta.fabricmc.net");  // wrong type: default kept
  EXPECT_EQ(e.curseforgeApi, "https://api.curseforge.com/v1");

  d.write("endpoints.json", "{broken");
  EXPECT_EQ(loadEndpoints(d.path()).modrinthApi, "https://api.modrinth.com/v2");
}

TEST(Endpoints, AllAtOneBase) {
  // Each field becomes the base plus "/" and the field's name; list fields get a one-element list.
  Endpoints e = endpointsAllAt("http://127.0.0.1:5");
  EXPECT_EQ(e.mojangMeta, "http://127.0.0.1:5/mojangMeta");
  EXPECT_EQ(e.mojangRuntime, std::vector<std::string>{"http://127.0.0.1:5/mojangRuntime"});
}

}  // namespace
}  // namespace tavro
