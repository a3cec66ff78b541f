/*
 * Derives the updates folder from the edition, recognises editions and folders by the last
 * components of a path, reads versions out of installer names, and prepares paths for display and
 * logging. These functions work on the path or name text alone and do not touch the disk. Reading
 * a version takes two steps: installer_version cuts a short piece of digits and dots out of the
 * name, and parse_release_version then demands three numbers.
 */
#include "update/updates_folder.h"

#include <vector>

#include "base/text.h"

namespace quorvane {
namespace {

// The components of a path as text, the last first, leaving out the empty one of a trailing separator and those that
// are not valid text.
std::vector<std::string> components_from_end(const Path& path) {
  std::vector<std::string> components;
  for (const Path& component : path) {
    std::string text = component.string();
    if (!text.empty() && is_valid_utf8(text)) components.push_back(std::move(text));
  }
  return {components.rbegin(), components.rend()};
}

std::string without_extended_prefix(std::string text) {
  while (text.starts_with("\\\\?\\")) text.erase(0, 4);
  return text;
}

}  // namespace

Edition edition_of_data_dir(const Path& data_dir) {
  const auto components = components_from_end(data_dir);
  // Index 0 is the last component. Any path that does not match, including one that is too short,
  // belongs to the main edition.
  const bool sibling = components.size() >= 2 && equals_ignoring_ascii_case(components[0], "Desktop") &&
                       equals_ignoring_ascii_case(components[1], "Tarnwick");
  return sibling ? Edition::sibling : Edition::main;
}

std::string_view product_folder(Edition edition) { return edition == Edition::sibling ? "Tarnwick" : "Quorvane"; }

std::string_view installer_prefix(Edition edition) {
  return edition == Edition::sibling ? "Tarnwick-Windows-" : "Quorvane-Windows-";
}

Path updates_dir(const Path& local_app_data, Edition edition) {
  return local_app_data / std::string(product_folder(edition)) / "Desktop" / "updates";
}

bool is_updates_dir(const Path& folder, Edition edition) {
  const auto components = components_from_end(folder);
  // Letter case counts here, unlike in edition_of_data_dir: "/x/quorvane/desktop/updates" is
  // refused.
  return components.size() >= 3 && components[0] == "updates" && components[1] == "Desktop" &&
         components[2] == product_folder(edition);
}

std::string installer_version(std::string_view file_name) {
  std::string_view rest;
  for (const Edition edition : {Edition::main, Edition::sibling}) {
    if (file_name.starts_with(installer_prefix(edition))) rest = file_name.substr(installer_prefix(edition).size());
  }
  // A null data pointer means that no prefix matched. A name that ends right after its prefix
  // leaves an empty piece and is refused below.
  if (rest.data() == nullptr) return "-";
  // Without a further "-" the whole rest is taken: "Quorvane-Windows-0.20.128" still gives
  // "0.20.128", while "1.2.3.exe" fails on its letters.
  const std::string_view piece = rest.substr(0, rest.find('-'));
  if (piece.empty() || piece.size() > 20 || piece.find_first_not_of("0123456789.") != std::string_view::npos) {
    return "-";
  }
  return std::string(piece);
}

std::optional<std::array<std::uint32_t, 3>> parse_release_version(std::string_view text) {
  const auto pieces = split(text, '.');
  if (pieces.size() != 3) return std::nullopt;
  std::array<std::uint32_t, 3> version{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::string_view digits = pieces[i];
    // One leading plus sign is accepted, so "+1.2.3" reads as 1, 2, 3.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !is_digits(digits, digits.size())) return std::nullopt;
    // Fails for a number beyond 32 bits, such as 4294967296.
    const auto number = parse_integer<std::uint32_t>(digits);
    if (!number) return std::nullopt;
    version[i] = *number;
  }
  return version;
}

std::string display_path_text(const Path& path) {
  return without_extended_prefix(encode_utf8(decode_utf8(path.string())));
}

std::string log_path_text(const Path& local_app_data, const Path& path) {
  const std::string text = display_path_text(path);
  // Compared in the system's own separators, so that on Windows a folder given with "/" still matches a resolved path.
  const std::string preferred = display_path_text(Path(path).make_preferred());
  const std::string folder = display_path_text(Path(local_app_data).make_preferred());
  // An empty folder would match every path. The equal sizes let an offset measured on the
  // preferred form be applied to the original text, whose own separators are kept.
  if (folder.empty() || !preferred.starts_with(folder) || preferred.size() != text.size()) return text;
  return "%LOCALAPPDATA%" + text.substr(folder.size());
}

}  // namespace quorvane
