// The program's narrow text is UTF-8 on every system, but the C runtime of MinGW converts narrow text by the code page
// of its locale, which is never UTF-8. The standard library's paths and conversions reach the runtime only through
// these three functions, so defining them here, ahead of the runtime's own, makes every narrow path UTF-8.
//
// A character beyond the Basic Multilingual Plane takes two UTF-16 units: the first three bytes of its sequence give
// the high surrogate, the fourth the low one, since the library's loop takes one unit per call.
#include <cstring>
#include <cwchar>

namespace {

constexpr std::size_t invalid = static_cast<std::size_t>(-1);
constexpr std::size_t incomplete = static_cast<std::size_t>(-2);

int utf8_longest_sequence() { return 4; }

// The pending low surrogate, or the high one awaiting its partner, kept in the caller's conversion state.
unsigned& pending(mbstate_t* state) {
  static_assert(sizeof(mbstate_t) >= sizeof(unsigned));
  static mbstate_t own{};
  return *reinterpret_cast<unsigned*>(state != nullptr ? state : &own);
}

bool continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

}  // namespace

extern "C" {

// What MB_CUR_MAX reads.
__attribute__((used)) int (*__imp____mb_cur_max_func)() = utf8_longest_sequence;

std::size_t mbrtowc(wchar_t* out, const char* in, std::size_t available, mbstate_t* state) {
  unsigned& low = pending(state);
  if (in == nullptr) {
    low = 0;
    return 0;
  }
  if (available == 0) return incomplete;
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  if (low != 0) {
    if (!continuation(bytes[0])) return invalid;
    if (out != nullptr) *out = static_cast<wchar_t>(low);
    low = 0;
    return 1;
  }
  const unsigned lead = bytes[0];
  const std::size_t length = lead < 0x80U                    ? 1
                             : lead >= 0xC2U && lead < 0xE0U ? 2
                             : lead >= 0xE0U && lead < 0xF0U ? 3
                             : lead >= 0xF0U && lead < 0xF5U ? 4
                                                             : 0;
  if (length == 0) return invalid;
  if (available < length) {
    for (std::size_t i = 1; i < available; ++i) {
      if (!continuation(bytes[i])) return invalid;
    }
    return incomplete;
  }
  unsigned code = length == 1 ? lead : lead & (0xFFU >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(bytes[i])) return invalid;
    code = (code << 6U) | (bytes[i] & 0x3FU);
  }
  const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return invalid;
  if (length == 4) {
    code -= 0x10000;
    if (out != nullptr) *out = static_cast<wchar_t>(0xD800 + (code >> 10U));
    low = 0xDC00 + (code & 0x3FFU);
    return 3;
  }
  if (out != nullptr) *out = static_cast<wchar_t>(code);
  return code == 0 ? 0 : length;
}

std::size_t wcrtomb(char* out, wchar_t unit, mbstate_t* state) {
  unsigned& high = pending(state);
  if (out == nullptr) {
    high = 0;
    return 1;
  }
  unsigned code = static_cast<unsigned>(unit) & 0xFFFFU;
  if (code >= 0xD800 && code < 0xDC00) {
    if (high != 0) return invalid;
    high = code;
    return 0;
  }
  if (code >= 0xDC00 && code < 0xE000) {
    if (high == 0) return invalid;
    code = 0x10000 + ((high - 0xD800) << 10U) + (code - 0xDC00);
    high = 0;
  } else if (high != 0) {
    return invalid;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  if (code < 0x80) {
    bytes[0] = static_cast<unsigned char>(code);
    return 1;
  }
  if (code < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6U));
    bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3FU));
    return 2;
  }
  if (code < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12U));
    bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6U) & 0x3FU));
    bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3FU));
    return 3;
  }
  bytes[0] = static_cast<unsigned char>(0xF0 | (code >> 18U));
  bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 12U) & 0x3FU));
  bytes[2] = static_cast<unsigned char>(0x80 | ((code >> 6U) & 0x3FU));
  bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3FU));
  return 4;
}

}  // extern "C"
