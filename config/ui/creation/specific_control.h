// What the feature-specific control classes share: one-line classes that
// add nothing to their base (their behaviour comes with the dialogs they
// belong to), and those that only own a constraint handler of their own.
#pragma once

#include "config/ui/creation/owned_cst_handler.h"

#define QZ_SPEC_CONTROL(Class, Base) \
    class Class : public Base {      \
      public:                        \
        using Base::Base;            \
    };
#define QZ_SPEC_CONTROL_WITH_HANDLER(Class, Base)        \
    class Class : public Base, public COwnedCstHandler { \
      public:                                            \
        using Base::Base;                                \
    };
