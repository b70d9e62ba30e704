/*
 * Holds the table of operations in use behind one atomic pointer, starting with a table of empty
 * functions.
 */
#include "platform/win/presenter.h"

#include <atomic>

namespace win::presenter {
namespace {

void NoWindow(HWND) {}
void NoArgs() {}
void NoIcon(HWND, UINT) {}

const Operations kHeadless{NoWindow, NoWindow, NoArgs,   NoWindow, NoWindow, NoWindow,
                           NoWindow, NoWindow, NoWindow, NoIcon,   NoIcon,   NoIcon};

std::atomic<const Operations*> g_current{&kHeadless};

}  // namespace

const Operations& Headless() {
    return kHeadless;
}

const Operations& Current() {
    return *g_current.load(std::memory_order_acquire);
}

void Install(const Operations* operations) {
    // The release store pairs with the acquire load in Current, so a caller sees the table's
    // contents complete. Only the pointer is kept, so the table must outlive its use.
    g_current.store(operations ? operations : &kHeadless, std::memory_order_release);
}

}  // namespace win::presenter
