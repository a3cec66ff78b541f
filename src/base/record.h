#pragma once

#include <algorithm>
#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json.h"

// Typed records to and from JSON, through one table of fields:
//
//   struct Stake {
//     std::int64_t amount = 0;
//     std::optional<Side> side;
//
//     static constexpr auto unknown_keys = UnknownKeys::refuse;  // Otherwise they are ignored.
//     static constexpr auto fields() { return std::tuple{field("amount", &Stake::amount), field("side", &Stake::side)};
//     }
//   };
//
// A field is a bool, an integer (exact and in range, never a fraction), a double, a std::string, a Json, a record, an
// enumeration, or a std::optional, std::vector or std::map by text of those. An enumeration counts from 0 and has, in
// its own namespace, `constexpr auto enum_names(Side) { return std::array{"P", "B", "T"}; }`.
namespace quorvane {

enum class UnknownKeys { ignore, refuse };

enum class Presence {
  // The key must be there, unless the field is a std::optional; an empty one is written as null.
  usual,
  // The key must be there, even for a std::optional.
  required,
  // A missing key leaves the field's default value.
  defaulted,
  // As `defaulted`, and a null value is not written.
  omitted_when_null,
};

template <typename Owner, typename Value>
struct Field {
  std::string_view key;
  Value Owner::* pointer;
  Presence presence;
};

template <typename Owner, typename Value>
constexpr Field<Owner, Value> field(std::string_view key, Value Owner::* pointer, Presence presence = Presence::usual) {
  return {key, pointer, presence};
}

template <typename T>
concept HasFields = requires { T::fields(); };

template <typename T>
concept NamedEnum = requires(T value) { enum_names(value); };

template <NamedEnum Enum>
constexpr std::string_view name_of(Enum value) {
  return enum_names(value)[static_cast<std::size_t>(value)];
}

template <NamedEnum Enum>
constexpr std::optional<Enum> enum_named(std::string_view name) {
  constexpr auto names = enum_names(Enum{});
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<Enum>(found - names.begin());
}

namespace detail {

template <typename T, template <typename...> typename Template>
inline constexpr bool is_a = false;
template <template <typename...> typename Template, typename... Arguments>
inline constexpr bool is_a<Template<Arguments...>, Template> = true;

// On failure `path` names the member that did not fit.
template <typename T>
bool read(const Json& json, T& value, std::string& path);

template <typename Owner, typename Value>
bool read_field(const Json& object, const Field<Owner, Value>& entry, Value& value, std::string& path) {
  const auto found = object.find(entry.key);
  const bool may_be_missing =
      entry.presence == Presence::usual ? is_a<Value, std::optional> : entry.presence != Presence::required;
  if (found == object.end() ? may_be_missing : read(*found, value, path)) return true;
  path = std::string(entry.key) + (path.empty() ? "" : ".") + path;
  return false;
}

template <HasFields T>
bool has_only_known_keys(const Json& object, std::string& path) {
  for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
    if (std::apply([&](const auto&... entry) { return ((entry.key == key) || ...); }, T::fields())) continue;
    path = key;
    return false;
  }
  return true;
}

template <HasFields T>
bool read_record(const Json& json, T& record, std::string& path) {
  if (!json.is_object()) return false;
  if constexpr (requires { requires T::unknown_keys == UnknownKeys::refuse; }) {
    if (!has_only_known_keys<T>(json, path)) return false;
  }
  return std::apply([&](const auto&... entry) { return (read_field(json, entry, record.*entry.pointer, path) && ...); },
                    T::fields());
}

template <typename T>
bool holds_scalar(const Json& json) {
  if constexpr (std::same_as<T, bool>) {
    return json.is_boolean();
  } else if constexpr (std::integral<T>) {
    if (json.is_number_unsigned()) return std::in_range<T>(json.get<std::uint64_t>());
    return json.is_number_integer() && std::in_range<T>(json.get<std::int64_t>());
  } else if constexpr (std::floating_point<T>) {
    return json.is_number();
  } else {
    static_assert(std::same_as<T, std::string>, "not a type that a field can have");
    return json.is_string();
  }
}

template <typename T>
bool read(const Json& json, T& value, std::string& path) {
  if constexpr (std::same_as<T, Json>) {
    value = json;
    return true;
  } else if constexpr (HasFields<T>) {
    return read_record(json, value, path);
  } else if constexpr (NamedEnum<T>) {
    const auto named = json.is_string() ? enum_named<T>(*as_text(json)) : std::nullopt;
    value = named.value_or(T{});
    return named.has_value();
  } else if constexpr (is_a<T, std::optional>) {
    value.reset();
    return json.is_null() || read(json, value.emplace(), path);
  } else if constexpr (is_a<T, std::vector>) {
    value.clear();
    const auto read_item = [&](const Json& item) { return read(item, value.emplace_back(), path); };
    return json.is_array() && std::all_of(json.begin(), json.end(), read_item);
  } else if constexpr (is_a<T, std::map>) {
    value.clear();
    const auto read_entry = [&](const auto& entry) { return read(entry.second, value[entry.first], path); };
    return json.is_object() && std::ranges::all_of(json.get_ref<const Json::object_t&>(), read_entry);
  } else {
    if (!holds_scalar<T>(json)) return false;
    value = json.get<T>();
    return true;
  }
}

// Calls `write` with the key and the value of each field that is written, in the table's order.
template <HasFields T, typename Write>
void for_each_written(const T& record, Write write) {
  const auto visit = [&]<typename Owner, typename Value>(const Field<Owner, Value>& entry) {
    const Value& value = record.*entry.pointer;
    bool is_null = false;
    if constexpr (is_a<Value, std::optional>) is_null = !value;
    if constexpr (std::same_as<Value, Json>) is_null = value.is_null();
    if (!is_null || entry.presence != Presence::omitted_when_null) write(entry.key, value);
  };
  std::apply([&](const auto&... entry) { (visit(entry), ...); }, T::fields());
}

}  // namespace detail

// Fails with the dotted path of the first key that is missing, unknown or of another type; empty for `json` itself.
template <typename T>
Result<T> read_json(const Json& json) {
  T value{};
  std::string path;
  if (!detail::read(json, value, path)) return fail(std::move(path));
  return value;
}

// The same for a text, which must be strict JSON.
template <typename T>
Result<T> parse_record(std::string_view text, std::size_t max_depth = 32) {
  const auto json = parse_json_strict(text, max_depth);
  if (!json) return fail("");
  return read_json<T>(*json);
}

template <typename T>
Json write_json(const T& value) {
  if constexpr (HasFields<T>) {
    Json object = Json::object();
    detail::for_each_written(value, [&](std::string_view key, const auto& item) { object[key] = write_json(item); });
    return object;
  } else if constexpr (NamedEnum<T>) {
    return name_of(value);
  } else if constexpr (detail::is_a<T, std::optional>) {
    return value ? write_json(*value) : Json();
  } else if constexpr (detail::is_a<T, std::vector>) {
    Json array = Json::array();
    for (const auto& item : value) array.push_back(write_json(item));
    return array;
  } else if constexpr (detail::is_a<T, std::map>) {
    Json object = Json::object();
    for (const auto& [key, item] : value) object[key] = write_json(item);
    return object;
  } else {
    return Json(value);
  }
}

// Compact text with the members of each record in the order of its table, as files hold them.
template <typename T>
std::string record_text(const T& value) {
  std::string items;
  const auto add = [&](const std::string& item) { items.append(items.empty() ? "" : ",").append(item); };
  if constexpr (HasFields<T>) {
    detail::for_each_written(
        value, [&](std::string_view key, const auto& item) { add(to_json_text(key) + ":" + record_text(item)); });
    return "{" + items + "}";
  } else if constexpr (detail::is_a<T, std::vector>) {
    for (const auto& item : value) add(record_text(item));
    return "[" + items + "]";
  } else if constexpr (detail::is_a<T, std::optional>) {
    return value ? record_text(*value) : "null";
  } else {
    return to_json_text(write_json(value));
  }
}

// Turns an array of a record's fields, in order, into its object; anything else stays as it is.
template <HasFields T>
Json array_as_object(const Json& json) {
  if (!json.is_array()) return json;
  constexpr std::size_t count = std::tuple_size_v<decltype(T::fields())>;
  if (json.size() != count) return json;
  Json object = Json::object();
  std::size_t index = 0;
  std::apply([&](const auto&... entry) { ((object[std::string(entry.key)] = json[index++]), ...); }, T::fields());
  return object;
}

}  // namespace quorvane
