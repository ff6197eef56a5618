// Records mapped to JSON through field tables: order, omission, letter case, wrong types and
// conversions of their own.
#include "core/json_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace tavro {
namespace {

// Nested record, used to check objects inside objects, optional objects and lists of objects.
struct Inner {
  std::string name;
  int n = 0;
};

// Covers every kind of field the table handles: strings, two integer widths, doubles, bools,
// lists, maps, optionals, nested records and one custom conversion.
struct Sample {
  std::string text;
  int small = 0;
  int64_t big = 0;
  double ratio = 0;
  bool flag = false;
  std::string note;  // left out when empty
  int count = 0;     // left out when 0
  bool on = false;   // left out when false
  std::vector<std::string> tags;
  std::map<std::string, int> counts;
  std::optional<Inner> inner;
  std::vector<Inner> list;
  std::optional<bool> maybe;
  std::vector<std::string> seen;  // left out when empty
  std::string shout;              // written in capitals, read in small letters
};

// Conversions for Inner, written through its own small field table.
Json toJson(const Inner& i);
void fromJson(const Json& j, Inner& i);

constexpr auto kInnerFields = fieldTable(
    field("name", &Inner::name),
    field("n", &Inner::n));

Json toJson(const Inner& i) { return kInnerFields.write(i); }
void fromJson(const Json& j, Inner& i) { kInnerFields.read(j, i); }

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Returns false for a non-string, so the field keeps its old value, as the wrong-type test shows
// for "shout":false.
bool readLower(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return true;
}

// Keys are written in this table's order, not in member order or alphabetical order.
constexpr auto kSampleFields = fieldTable(
    field("text", &Sample::text),
    field("small", &Sample::small),
    field("big", &Sample::big),
    field("ratio", &Sample::ratio),
    field("flag", &Sample::flag),
    field("note", &Sample::note).omitEmpty(),
    field("count", &Sample::count).omitEmpty(),
    field("on", &Sample::on).omitEmpty(),
    field("tags", &Sample::tags),
    field("counts", &Sample::counts),
    field("inner", &Sample::inner),
    field("list", &Sample::list),
    field("maybe", &Sample::maybe),
    field("seen", &Sample::seen).omitEmpty(),
    field("shout", &Sample::shout).writeWith(upper).readWith(readLower));

Sample readSample(const char* json, Sample s = {}) {
  kSampleFields.read(Json::parse(json), s);
  return s;
}

TEST(JsonFields, WritesInTableOrderAndLeavesOutEmptyFields) {
  // omitEmpty fields drop out at their zero value, while the rest appear even when empty. An
  // absent optional is written as null, and a zero double as 0.0.
  EXPECT_EQ(jsonCompact(kSampleFields.write(Sample{})),
            R"({"text":"","small":0,"big":0,"ratio":0.0,"flag":false,"tags":[],"counts":{},)"
            R"("inner":null,"list":[],"maybe":null,"shout":""})");

  // The map is built z then a but written a then z, in the map's own key order; "Mixed" is written
  // as MIXED by upper.
  Sample full{"t", -3, 1700000000123, 0.5, true, "n", 2, true, {"a", "b"}, {{"z", 1}, {"a", 2}},
              Inner{"i", 1}, {Inner{"x", 2}}, false, {"s"}, "Mixed"};
  EXPECT_EQ(jsonCompact(kSampleFields.write(full)),
            R"({"text":"t","small":-3,"big":1700000000123,"ratio":0.5,"flag":true,"note":"n","count":2,)"
            R"("on":true,"tags":["a","b"],"counts":{"a":2,"z":1},"inner":{"name":"i","n":1},)"
            R"("list":[{"name":"x","n":2}],"maybe":false,"seen":["s"],"shout":"MIXED"})");
}

TEST(JsonFields, RoundTripGivesTheSameText) {
  Sample full{"t", 7, -9, 1.25, true, "n", 2, true, {"a"}, {{"k", 3}}, Inner{"i", 1}, {Inner{"x", 2}},
              true, {"s"}, "lower"};
  Json once = kSampleFields.write(full);
  // Reads the compact text back into a fresh Sample and writes it again; the result must match the
  // first text exactly.
  Json twice = kSampleFields.write(readSample(jsonCompact(once).c_str()));
  EXPECT_EQ(jsonIndented(twice), jsonIndented(once));
}

TEST(JsonFields, KeysMatchInAnyLetterCaseAndExactWins) {
  // Matching ignores letter case, nested keys included, and the "unknown" object matches no field
  // and is skipped.
  Sample s = readSample(R"({"TEXT":"a","Small":4,"tAgS":["x"],"INNER":{"NAME":"q"},"unknown":{"text":"no"}})");
  EXPECT_EQ(s.text, "a");
  EXPECT_EQ(s.small, 4);
  EXPECT_EQ(s.tags, std::vector<std::string>{"x"});
  ASSERT_TRUE(s.inner.has_value());
  EXPECT_EQ(s.inner->name, "q");
  // When an exact and a case-different key are both present, the exact one wins, whichever comes
  // first.
  EXPECT_EQ(readSample(R"({"TEXT":"upper","text":"exact"})").text, "exact");
  // readWith runs on reading, so the stored value is lower case.
  EXPECT_EQ(readSample(R"({"SHOUT":"LoUd"})").shout, "loud");
}

TEST(JsonFields, WrongTypesLeaveFieldsAsTheyWere) {
  Sample before{"keep", 1, 2, 3.5, true, "n", 4, true, {"t"}, {{"c", 1}}, Inner{"i", 5}, {Inner{"l", 6}},
                true, {"s"}, "sh"};
  // Each case lays one badly typed value over a full record, and the rewritten text must equal the
  // original. A fraction or a value beyond int range is refused for an int field, and null clears
  // neither a string, a bool nor an optional object.
  struct Case {
    const char* json;
  } cases[] = {
      {R"({"text":5})"},          {R"({"small":"9"})"},      {R"({"small":1.5})"},
      {R"({"small":3000000000})"}, {R"({"big":"9"})"},       {R"({"ratio":"x"})"},
      {R"({"flag":1})"},           {R"({"tags":"a"})"},       {R"({"counts":[1]})"},
      {R"({"inner":[]})"},         {R"({"inner":null})"},     {R"({"list":{"name":"x"}})"},
      {R"({"maybe":"yes"})"},      {R"({"shout":false})"},    {R"({"text":null,"flag":null})"},
  };
  const std::string want = jsonCompact(kSampleFields.write(before));
  for (const Case& c : cases)
    EXPECT_EQ(jsonCompact(kSampleFields.write(readSample(c.json, before))), want) << c.json;
}

TEST(JsonFields, ListAndMapEntriesOfTheWrongTypeAreDropped) {
  Sample s = readSample(R"({"tags":["a",1,"b",null],"counts":{"a":1,"b":"x","c":2.0},)"
                  R"("list":[{"name":"x"},3,"y",{"n":2}],"big":2.0,"small":-2147483648})");
  EXPECT_EQ(s.tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.counts, (std::map<std::string, int>{{"a", 1}, {"c", 2}}));
  ASSERT_EQ(s.list.size(), 2u);
  EXPECT_EQ(s.list[0].name, "x");
  EXPECT_EQ(s.list[1].n, 2);
  EXPECT_EQ(s.big, 2);  // a whole number written with a fraction still counts
  // The smallest int value still fits and is read unchanged.
  EXPECT_EQ(s.small, INT32_MIN);
}

// A conversion that can fail makes the whole reading fail, and reading stops there.
struct Strict {
  // Only the middle field has a conversion that can fail, so the test can see what happens on
  // either side of it.
  std::string first;
  int checked = 0;
  std::string last;
};

// Reads an int through jread, then refuses zero, negatives and non-numbers with an error.
Status readPositive(const Json& v, int& out) {
  if (!jread(v, out) || out <= 0) return Error("не положительное число");
  return {};
}

constexpr auto kStrictFields = fieldTable(
    field("first", &Strict::first),
    field("checked", &Strict::checked).readWith(readPositive),
    field("last", &Strict::last));

TEST(JsonFields, FailingConversionStopsTheReading) {
  Strict s;
  Status ok = kStrictFields.read(Json::parse(R"({"first":"a","checked":3,"last":"z"})"), s);
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(s.checked, 3);
  EXPECT_EQ(s.last, "z");

  Strict bad;
  Status st = kStrictFields.read(Json::parse(R"({"first":"a","checked":-1,"last":"z"})"), bad);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "не положительное число");
  // The field before the failing one is already set, and the one after is never read, so last
  // stays empty.
  EXPECT_EQ(bad.first, "a");
  EXPECT_EQ(bad.last, "");
}

TEST(JsonFields, ForEachVisitsKeysAndMembersInOrder) {
  Strict s{"a", 1, "b"};
  std::vector<std::string> keys;
  // forEach passes each key and member pointer to a generic lambda. The if constexpr chooses at
  // compile time to touch only the string members, so checked keeps its value.
  kStrictFields.forEach([&](std::string_view key, auto member) {
    keys.emplace_back(key);
    if constexpr (std::is_same_v<decltype(member), std::string Strict::*>) s.*member += "!";
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"first", "checked", "last"}));
  EXPECT_EQ(s.first, "a!");
  EXPECT_EQ(s.last, "b!");
}

}  // namespace
}  // namespace tavro
