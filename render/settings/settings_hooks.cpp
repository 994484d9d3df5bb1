/*
 * Defines the one shared hook table, its pointers null until assigned.
 */
#include "render/settings/settings_hooks.h"

SETTINGS_HOOKS gSettingsHooks;
