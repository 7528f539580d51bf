// The reference count every object of the DirectX layer keeps: it starts with the creator's
// reference and the object frees itself when the last one goes. Both backends build on it.
#pragma once

#include "platform/directx/dxtypes.h"

namespace dx {

class Counted {
  public:
    Counted() = default;
    Counted(const Counted &) = delete;
    Counted &operator=(const Counted &) = delete;

    ULONG Hold() { return ++refs_; }
    // Drops one reference; at zero the object is freed. Returns the references left.
    ULONG Drop() {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG References() const { return refs_; }

  protected:
    virtual ~Counted() = default;

  private:
    ULONG refs_ = 1;
};

} // namespace dx
