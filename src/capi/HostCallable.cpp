/*
 * Runs the host's release through the last shared owner; if that owner cannot be allocated, no
 * destructor will run, so holdUser releases directly.
 */
#include "capi/HostCallable.h"

#include <new>

namespace velvo_capi {

HostUser::~HostUser() {
  if (release_ != nullptr) release_(user_);
}

std::shared_ptr<HostUser> holdUser(void* user, velvo_release_fn release) {
  try {
    return std::make_shared<HostUser>(user, release);
  } catch (...) {
    if (release != nullptr) release(user);
    throw std::bad_alloc();
  }
}

}  // namespace velvo_capi
