/*
 * Counts CoInitialize calls per thread, so one thread's calls never change another's answer.
 */
#include "platform/com/com_init.h"

namespace {

thread_local int t_comInit = 0;

}  // namespace

HRESULT WINAPI CoInitialize(LPVOID) {
    return t_comInit++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize() {
    if (t_comInit > 0) --t_comInit;
}

int qz::ComInitCount() {
    return t_comInit;
}
