// An open Linux file descriptor that is closed when its holder goes.
#pragma once

#include <unistd.h>

#include <utility>

#include "platform/core/namespaces.h"

namespace stashfix::core {

// Owns one descriptor, with -1 for none, and closes it in Reset, which the destructor and move
// assignment call. Moving leaves -1 in the source and copying is deleted, so one number does not
// end up closed by two holders.
class HostDescriptor {
 public:
  HostDescriptor() = default;
  explicit HostDescriptor(int descriptor) : descriptor_(descriptor) {}
  HostDescriptor(HostDescriptor&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)) {}
  HostDescriptor& operator=(HostDescriptor&& other) noexcept {
    // Without this test a move onto itself would close the descriptor.
    if (this != &other) {
      Reset();
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }
  HostDescriptor(const HostDescriptor&) = delete;
  HostDescriptor& operator=(const HostDescriptor&) = delete;
  ~HostDescriptor() { Reset(); }

  int Get() const { return descriptor_; }
  bool Valid() const { return descriptor_ >= 0; }
  void Reset() {
    if (descriptor_ >= 0)
      close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_ = -1;
};

}  // namespace stashfix::core
