// Window hooks: one procedure of ours in front of the window's own, with the hooks in a list.
#include "platform/winapi/win32/hooks.h"

#include <algorithm>
#include <vector>

namespace winapi {
namespace {

const wchar_t kChainProperty[] = L"KorvaneWindowHooks";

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

Chain *ChainOf(HWND window) {
    return static_cast<Chain *>(GetPropW(window, kChainProperty));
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
    RemovePropW(window, kChainProperty);
    delete chain;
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
    auto *chain = new Chain;
    chain->hooks.push_back({hook, id, data, false});
    if (!SetPropW(window, kChainProperty, chain)) {
        delete chain;
        return false;
    }
    SetLastError(0);
    const LONG_PTR own = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Route));
    if (!own && GetLastError() != 0) {
        RemovePropW(window, kChainProperty);
        delete chain;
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
