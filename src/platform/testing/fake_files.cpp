/*
 * Keeps a whole file tree as one flat map from full path to entry, so a folder's contents are
 * found by comparing parent paths. The overridden operations take the mutex, ask the `failure`
 * hook through `allow`, then work on the map through `find` and `store`. Access for the test
 * itself bypasses the hook. The mutex is recursive because `append` and `lock` call the public
 * `content` while they hold it.
 */
#include "platform/testing/fake_files.h"

namespace quorvane {
namespace {

constexpr IoError missing{io_kind::not_found, 2};
constexpr IoError held{io_kind::would_block, 11};
constexpr IoError existing{io_kind::already_exists, 17};

// The lock is held as long as this object lives: it owns the only shared pointer, and `locks_`
// keeps a weak one. Destroying it expires the weak pointer, so nothing has to be unregistered.
struct FakeLock final : FileLock {
  std::shared_ptr<bool> alive = std::make_shared<bool>();
};

}  // namespace

IoResult<std::string> FakeFiles::read(const Path& path, std::size_t max_bytes) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("read", path));
  // A limit beyond the content's length is fine: substr gives what there is.
  return TRY(find(path))->content.substr(0, max_bytes);
}

IoResult<> FakeFiles::write(const Path& path, std::string_view text) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("write", path));
  return store(path, std::string(text));
}

IoResult<> FakeFiles::append(const Path& path, std::string_view text) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("append", path));
  // A file that doesn't exist yet starts out empty, so appending creates it.
  return store(path, content(path).value_or("").append(text));
}

IoResult<> FakeFiles::create_flushed(const Path& path, std::string_view text) {
  const std::scoped_lock guard(mutex_);
  // Checked before the hook is asked, so an existing file gives `already_exists` and keeps its
  // content even where the test wants a failure.
  if (entries_.contains(path)) return fail(existing);
  const IoResult<> allowed = allow("create_flushed", path);
  // With a failure injected, "abcde" leaves "ab" behind, since 5 / 2 is 2. The hook's answer is
  // kept and returned only after the store; a missing folder is reported instead of it.
  TRY(store(path, std::string(allowed ? text : text.substr(0, text.size() / 2))));
  return allowed;
}

IoResult<> FakeFiles::rename(const Path& from, const Path& to, Overwrite overwrite) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("rename", from));
  // A copy, not a reference: the erase below destroys the entry in the map. It also carries the
  // old modification time to the new path.
  const Entry moved = *TRY(find(from));
  TRY(find(to.parent_path()));
  // Every check comes before the erase, so a refused rename leaves both paths as they were.
  if (overwrite == Overwrite::refuse && entries_.contains(to)) return fail(existing);
  entries_.erase(from);
  entries_[to] = moved;
  return {};
}

IoResult<> FakeFiles::copy(const Path& from, const Path& to) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("copy", from));
  return store(to, TRY(find(from))->content);
}

IoResult<> FakeFiles::remove(const Path& path) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("remove", path));
  if (entries_.erase(path) == 0) return fail(missing);
  return {};
}

IoResult<> FakeFiles::create_directories(const Path& path) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("create_directories", path));
  make_folders(path);
  return {};
}

Result<std::vector<DirectoryEntry>, ListError> FakeFiles::list_entries(const Path& folder) {
  const std::scoped_lock guard(mutex_);
  if (auto allowed = allow("list", folder); !allowed) return fail(ListError{ListStep::folder, allowed.error()});
  if (auto made = find(folder); !made) return fail(ListError{ListStep::folder, made.error()});
  std::vector<DirectoryEntry> found;
  for (const auto& [path, entry] : entries_) {
    // The parent of a root such as "/" is the root itself, so without the first test a root would
    // be listed within itself. Deeper descendants are skipped because their parent is another
    // folder.
    if (path == folder || path.parent_path() != folder) continue;
    // One refused entry fails the whole listing, and the names found so far are dropped.
    if (auto allowed = allow("list_entry", path); !allowed) return fail(ListError{ListStep::entry, allowed.error()});
    found.push_back({path.filename().string(), entry.kind});
  }
  return found;
}

IoResult<FileStatus> FakeFiles::status(const Path& path) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("status", path));
  const Entry* entry = TRY(find(path));
  return FileStatus{entry->kind, entry->content.size(), entry->modified_unix_ms};
}

IoResult<Path> FakeFiles::canonical(const Path& path) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("canonical", path));
  // Purely textual: "/data/../logs" becomes "/logs", which must then exist.
  TRY(find(path.lexically_normal()));
  return path.lexically_normal();
}

IoResult<std::unique_ptr<FileLock>> FakeFiles::lock(const Path& path) {
  const std::scoped_lock guard(mutex_);
  TRY(allow("lock", path));
  // A path never locked before gets an empty weak pointer from operator[], which counts as expired
  // and so as free.
  if (!locks_[path].expired()) return fail(held);
  // Creates the lock file if needed. An existing one keeps its content but gets a new modification
  // time.
  TRY(store(path, content(path).value_or("")));
  auto taken = std::make_unique<FakeLock>();
  locks_[path] = taken->alive;
  return taken;
}

void FakeFiles::put(const Path& path, std::string_view text) {
  const std::scoped_lock guard(mutex_);
  make_folders(path.parent_path());
  store(path, std::string(text));
}

std::optional<std::string> FakeFiles::content(const Path& path) const {
  const std::scoped_lock guard(mutex_);
  const auto found = entries_.find(path);
  if (found == entries_.end()) return std::nullopt;
  return found->second.content;
}

std::vector<std::string> FakeFiles::file_names(const Path& folder) const {
  const std::scoped_lock guard(mutex_);
  std::vector<std::string> names;
  for (const auto& [path, entry] : entries_) {
    // Folders are left out, and an unknown folder gives an empty list rather than an error.
    if (entry.kind == FileKind::file && path.parent_path() == folder) names.push_back(path.filename().string());
  }
  return names;
}

IoResult<> FakeFiles::allow(std::string_view operation, const Path& path) const {
  // An unset hook allows everything. The hook runs with the mutex held, so it may call back into
  // this object from the same thread.
  if (const auto error = failure ? failure(operation, path) : std::nullopt) return fail(*error);
  return {};
}

// The pointer leads into the map and holds until that entry is erased, so callers use it under the
// mutex.
IoResult<FakeFiles::Entry*> FakeFiles::find(const Path& path) {
  const auto found = entries_.find(path);
  if (found == entries_.end()) return fail(missing);
  return &found->second;
}

IoResult<> FakeFiles::store(const Path& path, std::string text) {
  TRY(find(path.parent_path()));
  entries_[path] = {FileKind::file, std::move(text), clock_.unix_ms()};
  return {};
}

void FakeFiles::make_folders(const Path& path) {
  Path folder;
  // Walks the path from its root: "/data/logs" adds "/", "/data" and "/data/logs". try_emplace
  // leaves entries that already exist untouched.
  for (const Path& name : path) entries_.try_emplace(folder /= name, Entry{.kind = FileKind::directory});
}

}  // namespace quorvane
