/*
 * Keeps one atomic flag for the whole process, so any thread may use it.
 */
#include "base/exiting.h"

#include <atomic>

namespace quorvane {
namespace {

std::atomic<bool> exiting = false;

}  // namespace

bool is_exiting() { return exiting.load(); }
void set_exiting() { exiting.store(true); }

}  // namespace quorvane
