#pragma once

#include <memory>

#include <velvomusic/velvomusic.h>

namespace velvo_capi {

// The host's `user` pointer and its release function. The C++ callables
// the C interface hands to the library share one of these; when the last
// copy is gone (after their last call, on whichever thread lets go, or at
// once when the call is refused) release(user) runs, once.
class HostUser {
 public:
  HostUser(void* user, velvo_release_fn release) : user_(user), release_(release) {}
  HostUser(const HostUser&) = delete;
  HostUser& operator=(const HostUser&) = delete;
  ~HostUser();

  void* get() const { return user_; }

 private:
  void* user_;
  velvo_release_fn release_;
};

// Never null. If it cannot be made (no memory), the host's release runs
// before the std::bad_alloc leaves, so the rule "release once" holds.
std::shared_ptr<HostUser> holdUser(void* user, velvo_release_fn release);

}  // namespace velvo_capi
