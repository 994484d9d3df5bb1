/*
 * Defines the one hook table that the inline drawing wrappers consult.
 */
#include "render/drawing/drawing_hooks.h"

DRAWING_HOOKS gDrawingHooks;
