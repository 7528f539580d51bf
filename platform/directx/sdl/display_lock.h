// One program at a time tests the display modes of an X display: a second one waits until the
// first has given the desktop its layout back, so that it never takes a test mode for the
// desktop's. The lock is the ownership of an X selection, so the X server itself lets go of it
// when the holder ends, however it ends.
#pragma once

#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace sdldx {

class DisplayLock {
  public:
    // Waits up to `waitMs` for the lock of the X display named by DISPLAY. Without an X display
    // there is nothing to share and the lock is given at once. Null with the reason in `error`
    // when the wait ran out or the display does not answer.
    static std::unique_ptr<DisplayLock> Acquire(int waitMs, std::string *error);
    ~DisplayLock();
    DisplayLock(const DisplayLock &) = delete;
    DisplayLock &operator=(const DisplayLock &) = delete;

    // Whether the holder had to wait for another program.
    bool Waited() const { return waited_; }

  private:
    DisplayLock() = default;
    ::Display *x_ = nullptr;
    bool waited_ = false;
};

} // namespace sdldx
