/*
 * Tells root by an effective user id of 0, so a set-user-ID start counts too.
 */
#include <unistd.h>

#include "platform/user.h"

namespace quorvane {

bool is_superuser() { return ::geteuid() == 0; }

}  // namespace quorvane
