// Window hooks: one procedure of ours in front of the window's own, with the hooks in a list.
#include "platform/winapi/win32/hooks.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace winapi {
namespace {

struct Hook {
    WindowHook proc;
    UINT_PTR id;
    DWORD_PTR data;
    bool removed;
};

struct Chain {
    WNDPROC own = nullptr;   // the window's procedure before ours
    std::vector<Hook> hooks; // oldest first: a hook added while a message is handled does not
                             // move the ones that message has still to pass
    size_t next = 0;         // during a message: the hooks below this index are still to come
    int depth = 0;           // messages being handled (they nest)
    bool destroyed = false;  // the window's last message has passed
};

// The hooked windows' chains, by handle, looked up for every message the window gets. Nothing
// is kept on the window itself (a window property is there for any program to change). An entry
// goes with the window's last message; a handle is not given to a new window before the system
// has gone through its whole range of handles.
SRWLOCK chainsLock = SRWLOCK_INIT;
std::vector<std::pair<HWND, Chain *>> chains;

Chain *ChainOf(HWND window) {
    AcquireSRWLockShared(&chainsLock);
    Chain *found = nullptr;
    for (const auto &[w, chain] : chains)
        if (w == window) {
            found = chain;
            break;
        }
    ReleaseSRWLockShared(&chainsLock);
    return found;
}

void Forget(HWND window) {
    AcquireSRWLockExclusive(&chainsLock);
    std::erase_if(chains, [window](const auto &entry) { return entry.first == window; });
    ReleaseSRWLockExclusive(&chainsLock);
}

void Remember(HWND window, Chain *chain) {
    AcquireSRWLockExclusive(&chainsLock);
    chains.emplace_back(window, chain);
    ReleaseSRWLockExclusive(&chainsLock);
}

void Drop(HWND window, Chain *chain) {
    Forget(window);
    delete chain;
}

LRESULT CALLBACK Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT PassOn(Chain &chain, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    while (chain.next > 0) {
        const Hook hook = chain.hooks[--chain.next];
        if (!hook.removed)
            return hook.proc(window, message, wParam, lParam, hook.id, hook.data);
    }
    return CallWindowProcW(chain.own, window, message, wParam, lParam);
}

// Drops the removed hooks once no message is being handled, and ourselves with the last hook:
// the window's own procedure goes back if ours is still the one in front. A destroyed window
// takes every hook with it.
void Tidy(HWND window, Chain *chain) {
    if (chain->depth > 0 ||
        (!chain->destroyed && std::none_of(chain->hooks.begin(), chain->hooks.end(),
                                           [](const Hook &h) { return h.removed; })))
        return; // nothing to drop: the common case, after every message
    const bool gone = chain->destroyed || !IsWindow(window);
    std::erase_if(chain->hooks, [](const Hook &h) { return h.removed; });
    if (!gone) {
        if (!chain->hooks.empty() ||
            reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) != Route)
            return; // still hooked, or another procedure calls ours: we stay and pass on
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(chain->own));
    }
    Drop(window, chain);
}

LRESULT CALLBACK Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Chain *chain = ChainOf(window);
    if (!chain)
        return DefWindowProcW(window, message, wParam, lParam);
    // A message sent from inside a hook starts from the newest hook again.
    const size_t outer = chain->next;
    chain->next = chain->hooks.size();
    ++chain->depth;
    const LRESULT result = PassOn(*chain, window, message, wParam, lParam);
    --chain->depth;
    chain->next = outer;
    if (message == WM_NCDESTROY) {
        chain->destroyed = true;
        for (Hook &h : chain->hooks)
            h.removed = true;
    }
    Tidy(window, chain);
    return result;
}

} // namespace

bool AddHook(HWND window, WindowHook hook, UINT_PTR id, DWORD_PTR data) {
    if (!hook || !IsWindow(window) ||
        GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
        return false;
    if (Chain *chain = ChainOf(window)) {
        for (Hook &h : chain->hooks)
            if (!h.removed && h.proc == hook && h.id == id) {
                h.data = data;
                return true;
            }
        chain->hooks.push_back({hook, id, data, false});
        return true;
    }
    // Ours in front without a chain: never taken for the window's own procedure, which would
    // make every message call ours again without end.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == Route)
        return false;
    auto *chain = new Chain;
    chain->hooks.push_back({hook, id, data, false});
    Remember(window, chain);
    SetLastError(0);
    const LONG_PTR own = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Route));
    if ((!own && GetLastError() != 0) || reinterpret_cast<WNDPROC>(own) == Route) {
        Drop(window, chain);
        return false;
    }
    chain->own = reinterpret_cast<WNDPROC>(own);
    return true;
}

bool RemoveHook(HWND window, WindowHook hook, UINT_PTR id) {
    Chain *chain = IsWindow(window) ? ChainOf(window) : nullptr;
    if (!chain)
        return false;
    const auto found = std::find_if(chain->hooks.begin(), chain->hooks.end(), [&](const Hook &h) {
        return !h.removed && h.proc == hook && h.id == id;
    });
    if (found == chain->hooks.end())
        return false;
    found->removed = true;
    Tidy(window, chain);
    return true;
}

LRESULT CallNextHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Chain *chain = ChainOf(window);
    if (!chain || chain->depth == 0)
        return DefWindowProcW(window, message, wParam, lParam);
    return PassOn(*chain, window, message, wParam, lParam);
}

} // namespace winapi
