/*
 * Reads JSON through the library's event parser into a builder that can refuse in mid-text, and
 * writes or measures values with matching settings. The parser pulls bytes through a cursor that
 * records its progress, and its events fill the tree under `root`. When a handler returns false
 * the parse stops, and the recorded progress becomes the line and column of the error. The partial
 * tree is then discarded with the builder.
 */
#include "base/json.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace quorvane {
namespace {

// Walks a text and leaves behind how far it got, which the reader does not tell its handler.
struct Cursor {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  reference operator*() const { return *at; }
  // The parser works on its own copies of the cursor, so progress is written through the shared
  // pointer to reach the caller.
  Cursor& operator++() {
    *reached = ++at;
    return *this;
  }
  // Compares `reached` as well, so the end cursor must carry the same pointer or the end would not
  // be recognised.
  bool operator==(const Cursor&) const = default;

  const char* at;
  const char** reached;
};

class StrictBuilder {
 public:
  explicit StrictBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(std::int64_t value) { return add(value); }
  bool number_unsigned(std::uint64_t value) { return add(value); }
  bool number_float(double value, const std::string&) { return add(value); }
  bool string(std::string& value) { return add(std::move(value)); }
  bool binary(Json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    // The slot holds null until its value arrives. A repeated key is refused here, before its
    // value is read.
    const auto [entry, is_new] = containers_.back()->get_ref<Json::object_t&>().try_emplace(std::move(name));
    next_ = &entry->second;
    return is_new || refuse("duplicate property");
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
    constexpr int number_overflow = 406;
    return refuse(error.id == number_overflow ? "invalid number" : "invalid JSON");
  }

  Json root;
  std::string refusal;

 private:
  // Puts a value at the end of the open array, or else in the slot `next_` points to: the root at
  // first, later the member of the last key. The stored pointers stay valid because only the
  // innermost container grows while it is open, so its parents do not move their elements.
  Json& place(Json value) {
    const bool in_array = !containers_.empty() && containers_.back()->is_array();
    return in_array ? containers_.back()->emplace_back(std::move(value)) : *next_ = std::move(value);
  }

  bool add(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    // Checked before the container is placed: a limit of 0 admits only plain values, and a limit
    // of 1 admits [1] but not [[1]].
    if (containers_.size() >= max_depth_) return refuse("JSON too deep");
    containers_.push_back(&place(std::move(container)));
    return true;
  }

  bool close() {
    containers_.pop_back();
    return true;
  }

  bool refuse(std::string_view message) {
    refusal = message;
    return false;
  }

  std::size_t max_depth_;
  std::vector<Json*> containers_;
  Json* next_ = &root;
};

// Lines count from 1, and the column is the number of bytes read since the last newline. With no
// newline, `rfind` gives the largest value and adding 1 wraps it to 0, so the column is the whole
// length.
JsonError error_after(std::string_view read, std::string message) {
  return {.message = std::move(message),
          .line = 1 + static_cast<std::size_t>(std::ranges::count(read, '\n')),
          .column = read.size() - (read.rfind('\n') + 1)};
}

}  // namespace

Result<Json, JsonError> parse_json_strict(std::string_view text, std::size_t max_depth) {
  // The reader would skip a byte-order mark and take a zero byte for the end of the text.
  const std::size_t stray = text.starts_with("\xEF\xBB\xBF") ? 0 : text.find('\0');
  if (stray != std::string_view::npos) return fail(error_after(text.substr(0, stray + 1), "invalid JSON"));

  const char* reached = text.data();
  StrictBuilder builder(max_depth);
  if (Json::sax_parse(Cursor{text.data(), &reached}, Cursor{text.data() + text.size(), &reached}, &builder)) {
    return std::move(builder.root);
  }
  return fail(error_after({text.data(), reached}, std::move(builder.refusal)));
}

std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

namespace {

// Counts what the writer hands it and keeps nothing.
class CountingOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  void write_character(char) override { ++bytes; }
  void write_characters(const char*, std::size_t length) override { bytes += length; }

  std::size_t bytes = 0;
};

}  // namespace

std::size_t json_text_size(const Json& value) {
  const auto counter = std::make_shared<CountingOutput>();
  nlohmann::detail::serializer<Json> writer(counter, ' ', Json::error_handler_t::replace);
  // No indentation and no ASCII escaping, as in `to_json_text`. The two must change together or
  // the size no longer matches the text.
  writer.dump(value, false, false, 0);
  return counter->bytes;
}

const Json& member(const Json& object, std::string_view key) {
  // Static, so the returned reference outlives the call. `find` gives the end for a value that is
  // not an object, which leads here too.
  static const Json absent;
  const auto found = object.find(key);
  return found == object.end() ? absent : *found;
}

std::optional<std::string_view> as_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  // The view borrows the string inside `value`, so it must not outlive or survive a change to it.
  return value.get_ref<const std::string&>();
}

}  // namespace quorvane
