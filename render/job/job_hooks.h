// The calls the job stage makes into the marking pass above it, at the end
// of a document stored for a folder: whether the job asks for marked copies,
// and the stored job sent marked or copied to the folder. The marking
// stage's functions are filled in when the module is loaded
// (render/device/stage_hooks.cpp); unfilled, each answers failure.
#pragma once

#include "render/host/render_pdev.h"

struct JOB_HOOKS {
    // AsksForMarkedCopies.
    bool (*asksForMarkedCopies)(RENDER_PDEV* pdev) = nullptr;
    // SendStoredJobMarked: 0, or -1.
    int (*sendStoredJobMarked)(RENDER_PDEV* pdev) = nullptr;
    // CopyToFolderDestination: 0, or -1.
    int (*copyToFolderDestination)(RENDER_PDEV* pdev) = nullptr;
};

extern JOB_HOOKS gJobHooks;

inline bool JobAsksForMarkedCopies(RENDER_PDEV* pdev) {
    return gJobHooks.asksForMarkedCopies && gJobHooks.asksForMarkedCopies(pdev);
}
inline int JobSendStoredJobMarked(RENDER_PDEV* pdev) {
    return gJobHooks.sendStoredJobMarked ? gJobHooks.sendStoredJobMarked(pdev) : -1;
}
inline int JobCopyToFolderDestination(RENDER_PDEV* pdev) {
    return gJobHooks.copyToFolderDestination ? gJobHooks.copyToFolderDestination(pdev) : -1;
}
