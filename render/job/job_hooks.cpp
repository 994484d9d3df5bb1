/*
 * Holds the module's one hook table, its pointers null until filled.
 */
#include "render/job/job_hooks.h"

JOB_HOOKS gJobHooks;
