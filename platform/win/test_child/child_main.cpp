// A second process for the tests: it holds until told to end, writes registry values, registers
// a window message, or posts and sends a message to another process's window, as its first
// argument asks.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/win/codepage.h"
#include "platform/win/interprocess.h"
#include "platform/win/kernel.h"
#include "platform/win/registry.h"
#include "platform/win/window.h"

using namespace win;

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// hold <folder>: reports its working folder and arguments, then ends with 7 once <folder>/release exists.
int Hold(int argc, char** argv) {
    const std::string folder = argv[2];
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd)) return 1;
    {
        std::ofstream out(folder + "/started.tmp");
        out << cwd << "\n";
        for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    }
    std::rename((folder + "/started.tmp").c_str(), (folder + "/started").c_str());
    while (!Exists(folder + "/release")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 7;
}

int WriteRegistry() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\VeskTest\\Ball", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    DWORD x = 1702;
    const std::wstring text = L"精灵 \"球\" C:\\path";
    bool ok = RegSetValueExW(key, L"BallX", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&x), sizeof x) == 0 &&
              RegSetValueExW(key, L"Label", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == 0;
    RegCloseKey(key);
    return ok ? 0 : 1;
}

int Message(char** argv) {
    std::ofstream(argv[3]) << RegisterWindowMessageW(Utf8ToWideStrict(argv[2]).c_str());
    return 0;
}

// post <window> <message> <wParam> <out>: writes whether the window is seen, and whether posting
// and sending (with lParam 0) the message to it worked, as "window=%d post=%d send=%d".
int Post(char** argv) {
    // A process meets the others once it uses a named object, as the main client does.
    HANDLE named = CreateMutexW(nullptr, FALSE, L"VeskTestChild.Post");
    const HWND target(static_cast<uint32_t>(std::stoul(argv[2])));
    const auto message = static_cast<UINT>(std::stoul(argv[3]));
    const auto wParam = static_cast<WPARAM>(std::stoull(argv[4]));
    const bool window = IsWindow(target) != FALSE;
    const bool posted = PostMessageW(target, message, wParam, 0) != FALSE;
    DWORD_PTR result = 0;
    const bool sent = SendMessageTimeoutW(target, message, wParam, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
    std::ofstream(argv[5]) << "window=" << window << " post=" << posted << " send=" << sent;
    CloseHandle(named);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "hold") == 0) return Hold(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "registry-write") == 0) return WriteRegistry();
    if (argc >= 4 && std::strcmp(argv[1], "message") == 0) return Message(argv);
    if (argc >= 6 && std::strcmp(argv[1], "post") == 0) return Post(argv);
    return 2;
}
