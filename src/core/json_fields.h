#pragma once
// Records mapped to JSON through one table of fields per record, so that every key is named
// once and reading and writing cannot drift apart:
//
//   constexpr auto kFields = fieldTable(field("id", &Instance::id),
//                                       field("modpack", &Instance::modpack).omitEmpty());
//   Json toJson(const Instance& i) { return kFields.write(i); }
//   void fromJson(const Json& j, Instance& i) { kFields.read(j, i); }
//
// Writing puts the keys in table order; an omitEmpty() field is left out when its value is
// empty (empty text, list or map, 0, false, no value). Reading matches keys without regard
// to letter case, ignores keys without a field and leaves a field unchanged when its value
// has the wrong JSON type. Values convert by their type: text, bool and numbers; lists,
// maps with text keys and optional values (null when absent); shared values (written only);
// records, through their own toJson/fromJson (read only from objects). A field can convert
// its own way with writeWith(fn: value → JSON) and readWith(fn: (JSON, value&) → bool or
// Status); a Status failure makes the record's fromJson fail.
//
// Full nlohmann JSON: for .cpp files only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json_impl.h"

namespace tavro {

namespace jsonfields {

// The conversion that follows from the value's type.
struct ByType {};

template <typename T>
inline constexpr bool isOptional = false;
template <typename T>
inline constexpr bool isOptional<std::optional<T>> = true;
template <typename T>
inline constexpr bool isShared = false;
template <typename T>
inline constexpr bool isShared<std::shared_ptr<T>> = true;
template <typename T>
inline constexpr bool isList = false;
template <typename T, typename A>
inline constexpr bool isList<std::vector<T, A>> = true;
template <typename T>
inline constexpr bool isMap = false;
template <typename V, typename C, typename A>
inline constexpr bool isMap<std::map<std::string, V, C, A>> = true;
template <typename T>
inline constexpr bool isPlain = std::is_arithmetic_v<T> || std::is_same_v<T, std::string>;

template <typename T>
bool isEmpty(const T& v) {
  if constexpr (std::is_arithmetic_v<T>)
    return v == T{};
  else if constexpr (isOptional<T> || isShared<T>)
    return !v;
  else
    return v.empty();
}

// Whether reading a T can fail: only records whose fromJson answers a Status.
template <typename T>
constexpr bool readCanFail() {
  if constexpr (isPlain<T> || std::is_same_v<T, Json>)
    return false;
  else if constexpr (isOptional<T> || isList<T>)
    return readCanFail<typename T::value_type>();
  else if constexpr (isMap<T>)
    return readCanFail<typename T::mapped_type>();
  else
    return std::is_same_v<decltype(fromJson(std::declval<const Json&>(), std::declval<T&>())), Status>;
}

}  // namespace jsonfields

// The JSON form of any value the tables convert by type (see the top of this file).
template <typename T>
Json toJsonValue(const T& v) {
  using namespace jsonfields;
  if constexpr (isPlain<T> || std::is_same_v<T, Json>) {
    return Json(v);
  } else if constexpr (isOptional<T> || isShared<T>) {
    return v ? toJsonValue(*v) : Json(nullptr);
  } else if constexpr (isList<T>) {
    Json j = Json::array();
    for (const auto& item : v) j.push_back(toJsonValue(item));
    return j;
  } else if constexpr (isMap<T>) {
    Json j = Json::object();
    for (const auto& [key, item] : v) j[key] = toJsonValue(item);
    return j;
  } else {
    return toJson(v);
  }
}

// Reads `v` into `out`: true when taken, false (out unchanged) when `v` has the wrong JSON
// type; an error only from a record whose own reading fails. Entries of lists and maps with
// the wrong type are dropped.
template <typename T>
Result<bool> readJsonValue(const Json& v, T& out) {
  using namespace jsonfields;
  if constexpr (isPlain<T>) {
    return jread(v, out);
  } else if constexpr (std::is_same_v<T, Json>) {
    out = v;
    return true;
  } else if constexpr (isOptional<T>) {
    typename T::value_type value{};
    auto taken = readJsonValue(v, value);
    if (taken && *taken) out = std::move(value);
    return taken;
  } else if constexpr (isList<T>) {
    if (!v.is_array()) return false;
    T list;
    for (const auto& item : v) {
      typename T::value_type value{};
      auto taken = readJsonValue(item, value);
      if (!taken) return taken;
      if (*taken) list.push_back(std::move(value));
    }
    out = std::move(list);
    return true;
  } else if constexpr (isMap<T>) {
    if (!v.is_object()) return false;
    T map;
    for (auto it = v.begin(); it != v.end(); ++it) {
      typename T::mapped_type value{};
      auto taken = readJsonValue(it.value(), value);
      if (!taken) return taken;
      if (*taken) map[it.key()] = std::move(value);
    }
    out = std::move(map);
    return true;
  } else {
    if (!v.is_object()) return false;
    if constexpr (readCanFail<T>()) {
      if (auto st = fromJson(v, out); !st) return st.error();
    } else {
      fromJson(v, out);
    }
    return true;
  }
}

// One row of a table: the key, the member, whether an empty value is left out, and how the
// value converts (by its type unless writeWith/readWith say otherwise).
template <typename R, typename T, bool OmitEmpty = false, typename W = jsonfields::ByType,
          typename Rd = jsonfields::ByType>
struct Field {
  using Record = R;
  using Value = T;
  using Writer = W;
  using Reader = Rd;
  static constexpr bool kOmitEmpty = OmitEmpty;

  std::string_view key;
  T R::*member;
  W writer{};
  Rd reader{};

  constexpr Field<R, T, true, W, Rd> omitEmpty() const { return {key, member, writer, reader}; }
  template <typename W2>
  constexpr Field<R, T, OmitEmpty, W2, Rd> writeWith(W2 w) const {
    return {key, member, w, reader};
  }
  template <typename Rd2>
  constexpr Field<R, T, OmitEmpty, W, Rd2> readWith(Rd2 r) const {
    return {key, member, writer, r};
  }
};

template <typename R, typename T>
constexpr Field<R, T> field(std::string_view key, T R::*member) {
  return {key, member};
}

template <typename R, typename... F>
class FieldTable {
 public:
  constexpr explicit FieldTable(F... fields) : fields_(fields...) {}

  Json write(const R& r) const {
    Json j = Json::object();
    std::apply([&](const auto&... f) { (writeField(j, r, f), ...); }, fields_);
    return j;
  }

  // Nothing, or a Status when some field's reading can fail (the first failure stops it).
  auto read(const Json& j, R& r) const {
    Status st;
    std::apply([&](const auto&... f) { (static_cast<bool>(st = readField(j, r, f)) && ...); }, fields_);
    if constexpr ((fieldCanFail<F>() || ...)) return st;
  }

  // fn(key, member pointer) for every field, in table order.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    std::apply([&](const auto&... f) { (fn(f.key, f.member), ...); }, fields_);
  }

 private:
  template <typename Fld>
  static constexpr bool fieldCanFail() {
    using T = typename Fld::Value;
    if constexpr (std::is_same_v<typename Fld::Reader, jsonfields::ByType>)
      return jsonfields::readCanFail<T>();
    else
      return std::is_same_v<std::invoke_result_t<typename Fld::Reader, const Json&, T&>, Status>;
  }

  template <typename Fld>
  static void writeField(Json& j, const R& r, const Fld& f) {
    const auto& value = r.*(f.member);
    if constexpr (Fld::kOmitEmpty)
      if (jsonfields::isEmpty(value)) return;
    if constexpr (std::is_same_v<typename Fld::Writer, jsonfields::ByType>)
      j[std::string(f.key)] = toJsonValue(value);
    else
      j[std::string(f.key)] = Json(f.writer(value));
  }

  template <typename Fld>
  static Status readField(const Json& j, R& r, const Fld& f) {
    const Json* v = jfind(j, f.key);
    if (!v) return {};
    auto& out = r.*(f.member);
    if constexpr (std::is_same_v<typename Fld::Reader, jsonfields::ByType>) {
      auto taken = readJsonValue(*v, out);
      if (!taken) return taken.error();
      return {};
    } else if constexpr (fieldCanFail<Fld>()) {
      return f.reader(*v, out);
    } else {
      f.reader(*v, out);
      return {};
    }
  }

  std::tuple<F...> fields_;
};

template <typename F0, typename... F>
constexpr auto fieldTable(F0 first, F... rest) {
  using R = typename F0::Record;
  static_assert((std::is_same_v<typename F::Record, R> && ...), "all fields of a table belong to one record");
  return FieldTable<R, F0, F...>(first, rest...);
}

}  // namespace tavro
