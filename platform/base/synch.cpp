/*
 * Maps critical sections onto recursive pthread mutexes. InitializeCriticalSection must run first:
 * without the initialized flag the enter, leave and delete calls do nothing and
 * TryEnterCriticalSection answers FALSE.
 */
#include "platform/base/synch.h"

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs) return;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // A default mutex need not let its owner lock it again, which critical sections allow. Each
    // lock then needs its own unlock.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    cs->initialized = TRUE;
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
    InitializeCriticalSection(cs);
    return cs ? TRUE : FALSE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs && cs->initialized) pthread_mutex_lock(&cs->mutex);
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs && cs->initialized) pthread_mutex_unlock(&cs->mutex);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs || !cs->initialized) return FALSE;
    return pthread_mutex_trylock(&cs->mutex) == 0 ? TRUE : FALSE;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs || !cs->initialized) return;
    pthread_mutex_destroy(&cs->mutex);
    cs->initialized = FALSE;
}
