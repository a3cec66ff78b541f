#pragma once

#include <tl/expected.hpp>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvane {

// A value or an error. The default error is the text that a command hands to its page: as a rule a snake_case code.
template <typename T = void, typename Error = std::string>
using Result = tl::expected<T, Error>;

// The failed form of any Result: `return fail(errors::live_not_armed);`.
template <typename Error>
auto fail(Error&& error) {
  if constexpr (std::is_convertible_v<Error, std::string_view> && !requires { error.is_null(); }) {
    return tl::unexpected<std::string>(std::string(std::forward<Error>(error)));
  } else {
    return tl::unexpected<std::decay_t<Error>>(std::forward<Error>(error));
  }
}

namespace detail {

template <typename T, typename Error>
T take_value(Result<T, Error>& result) {
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace detail
}  // namespace quorvane

#define QUORVANE_TRY(leave, tried, ...)                           \
  __extension__({                                                 \
    auto tried = (__VA_ARGS__);                                   \
    if (!tried) leave ::quorvane::fail(std::move(tried.error())); \
    ::quorvane::detail::take_value(tried);                        \
  })
#define QUORVANE_JOIN(left, right) left##right
#define QUORVANE_UNIQUE(counter) QUORVANE_JOIN(tried_, counter)

// Gives the value of a Result or passes its error up. CO_TRY does the same in a coroutine.
#define TRY(...) QUORVANE_TRY(return, QUORVANE_UNIQUE(__COUNTER__), __VA_ARGS__)
#define CO_TRY(...) QUORVANE_TRY(co_return, QUORVANE_UNIQUE(__COUNTER__), __VA_ARGS__)
