#include "webview/evaluation.h"

#include "base/async.h"

namespace quorvane {
namespace {

constexpr Duration answer_limit = 1500ms;
constexpr std::size_t small_cap_bytes = 512;

}  // namespace

Task<EvalResult> eval_with_callback(EventLoop& loop, Window& window, std::string script, std::size_t cap_bytes) {
  const Promise<EvalResult> answer(loop);
  window.evaluate(std::move(script), [answer](EvalResult result) { answer.resolve(std::move(result)); });
  std::optional<EvalResult> result = co_await answer.wait_for(answer_limit);
  if (!result) co_return fail(EvalError::timeout);
  if (*result && (*result)->size() > cap_bytes) co_return fail(EvalError::oversize);
  co_return std::move(*result);
}

Task<EvalResult> eval_small(EventLoop& loop, Window& window, std::string script) {
  return eval_with_callback(loop, window, std::move(script), small_cap_bytes);
}

Task<bool> dispatch_native_mouse(EventLoop& loop, Window& window, MouseEvent event, Point point) {
  const Promise<bool> confirmed(loop);
  window.send_mouse(event, point, [confirmed](bool delivered) { confirmed.resolve(delivered); });
  co_return (co_await confirmed.wait_for(answer_limit)).value_or(false);
}

}  // namespace quorvane
