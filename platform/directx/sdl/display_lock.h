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
    // Waits up to `waitMs` for the lock of the X display named by DISPLAY, while a copy of ours
    // of this user holds it. Without an X display
    // there is nothing to share and the lock is given at once. Null with the reason in `error`
    // when the wait ran out or the display does not answer.
    static std::unique_ptr<DisplayLock> Acquire(int waitMs, std::string *error);
    ~DisplayLock();
    DisplayLock(const DisplayLock &) = delete;
    DisplayLock &operator=(const DisplayLock &) = delete;

    // Whether the holder had to wait for another program.
    bool Waited() const { return waited_; }
    // Whether the lock is held. It is not when the selection is owned by something that cannot
    // prove to be a copy of ours of this user (another user's program, any other X client):
    // such an owner is not waited for, and `Note` says so.
    bool Held() const { return held_; }
    const std::string &Note() const { return note_; }
    // The lock's X connection, open while the lock lives (null without an X display): the
    // holder's other X work may go over it instead of opening connections of its own.
    ::Display *Connection() const { return x_; }

  private:
    DisplayLock() = default;
    ::Display *x_ = nullptr;
    bool waited_ = false;
    bool held_ = true;
    std::string note_;
};

} // namespace sdldx
