/*
 * Answers what a Windows program asks about itself and its user, and carries its debug output.
 * Names, command line and debug target are read from the machine settings at each call, so a
 * changed setting shows at the next one, while process and thread ids come from the host system.
 * The two name calls share one size protocol and differ in the error for a short buffer. The
 * command line splitter returns its pointers and strings in one LocalAlloc block, which the caller
 * releases with a single LocalFree.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"

namespace {

// Lets a failing path set the last error and return in one statement, whatever the return type.
template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

// Two-call size protocol for names: the size needed includes the NUL.
BOOL ReturnName(const std::u16string& s, LPWSTR buffer, LPDWORD size, DWORD tooSmallError) {
    if (!size) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const DWORD needed = static_cast<DWORD>(s.size() + 1);
    // A null buffer is a size query, whatever *size holds. "Anna-Lena" has 9 units, so 10 are
    // needed and a buffer of 9 is refused untouched.
    if (!buffer || *size < needed) {
        *size = needed;
        return Fail(tooSmallError, FALSE);
    }
    std::copy(s.begin(), s.end(), buffer);
    buffer[s.size()] = 0;
    return TRUE;
}

// Allocated once and never deleted, so text sent from static destructors at exit still finds a
// live mutex.
std::mutex& DebugMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

}  // namespace

BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
    return ReturnName(qz::GetMachineSettings().userName, lpBuffer, pcbBuffer,
                      ERROR_INSUFFICIENT_BUFFER);
}

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
    return ReturnName(qz::GetMachineSettings().computerName, lpBuffer, nSize,
                      ERROR_BUFFER_OVERFLOW);
}

LPWSTR WINAPI GetCommandLineW() {
    // The pointer must stay valid for the process, as Windows' does; every
    // distinct command line ever set is kept.
    static std::mutex m;
    static std::set<std::u16string>* seen = new std::set<std::u16string>;
    std::lock_guard lock(m);
    // A std::set does not move its elements on insertion, so pointers handed out earlier hold; the
    // same command line gives the same pointer again.
    auto it = seen->insert(qz::GetMachineSettings().commandLine).first;
    return const_cast<LPWSTR>(it->c_str());
}

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
    if (!pNumArgs) return Fail<LPWSTR*>(ERROR_INVALID_PARAMETER, nullptr);
    std::vector<std::u16string> args;
    const std::u16string_view cmd = qz::WView(lpCmdLine);
    if (!lpCmdLine || cmd.empty()) {
        // Windows answers with the program's path.
        args.push_back(qz::GetMachineSettings().imageName);
    } else {
        size_t i = 0;
        // The first argument (program name) has simpler rules: quotes delimit,
        // backslashes are literal.
        std::u16string first;
        if (cmd[0] == u'"') {
            ++i;
            while (i < cmd.size() && cmd[i] != u'"') first += cmd[i++];
            // Steps over the closing quote; without one, the name runs to the end of the line.
            if (i < cmd.size()) ++i;
        } else {
            while (i < cmd.size() && cmd[i] != u' ' && cmd[i] != u'\t') first += cmd[i++];
        }
        args.push_back(first);
        while (i < cmd.size()) {
            while (i < cmd.size() && (cmd[i] == u' ' || cmd[i] == u'\t')) ++i;
            // Trailing blanks end the split here, before an empty argument could be added.
            if (i >= cmd.size()) break;
            std::u16string arg;
            bool inQuotes = false;
            while (i < cmd.size()) {
                const char16_t c = cmd[i];
                if ((c == u' ' || c == u'\t') && !inQuotes) break;
                if (c == u'\\') {
                    size_t n = 0;
                    while (i < cmd.size() && cmd[i] == u'\\') {
                        ++n;
                        ++i;
                    }
                    // Backslashes are special only in front of a quote. Two of them add one
                    // backslash and leave the quote to be handled as a delimiter on the next pass;
                    // three add one backslash and a literal quote.
                    if (i < cmd.size() && cmd[i] == u'"') {
                        arg.append(n / 2, u'\\');
                        if (n % 2) {
                            arg += u'"';
                            ++i;
                        }
                    } else {
                        arg.append(n, u'\\');
                    }
                    continue;
                }
                if (c == u'"') {
                    // Inside quotes, "" is a literal quote (and stays in quotes).
                    if (inQuotes && i + 1 < cmd.size() && cmd[i + 1] == u'"') {
                        arg += u'"';
                        i += 2;
                        continue;
                    }
                    // A quote switches the mode but does not end the argument, so "a b"c is the
                    // single argument a bc, and a bare pair of quotes gives an empty one.
                    inQuotes = !inQuotes;
                    ++i;
                    continue;
                }
                arg += c;
                ++i;
            }
            args.push_back(std::move(arg));
        }
    }
    size_t chars = 0;
    for (const auto& a : args) chars += a.size() + 1;
    // The block starts with the pointers and their closing null, and the text follows. For "p x"
    // that is 3 pointers and 4 characters, NULs included.
    const size_t ptrBytes = (args.size() + 1) * sizeof(LPWSTR);
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, ptrBytes + chars * sizeof(WCHAR)));
    if (!block) return nullptr;
    auto** argv = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + ptrBytes);
    for (size_t k = 0; k < args.size(); ++k) {
        argv[k] = text;
        std::copy(args[k].begin(), args[k].end(), text);
        text[args[k].size()] = 0;
        text += args[k].size() + 1;
    }
    argv[args.size()] = nullptr;
    *pNumArgs = static_cast<int>(args.size());
    return argv;
}

DWORD WINAPI GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}
DWORD WINAPI GetCurrentThreadId() {
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString) return;
    const std::u16string target = qz::GetMachineSettings().debugOutput;
    if (target.empty()) return;
    const std::string text = qz::ToUtf8(qz::WView(lpOutputString));
    // Held over the whole write, so messages from several threads do not mix.
    std::lock_guard lock(DebugMutex());
    if (target == u"stderr") {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
        return;
    }
    // Opened for appending and closed again on each call, so earlier messages stay and the file
    // can be read between calls.
    std::ofstream out(qz::NativePath(target), std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (!lpOutputString) return;
    OutputDebugStringW(qz::FromCodePage(lpOutputString, CP_ACP).c_str());
}
