// The host's plug-in interfaces and the module's coclasses, generated from the IDL.
#pragma once

#include "platform/com.h"

// The host adapter has a method named EOF, which the C runtime defines as a macro.
#pragma push_macro("EOF")
#undef EOF
#include "KeltoLoyalty.h"
#pragma pop_macro("EOF")

#include "platform/type_library.h"

namespace kl {

// The host's plug-in framework library "Plugins.tlb".
inline const TypeLibId kPluginsTypeLib = {
    {0x839F2F14, 0x1599, 0x415D, {0x83, 0xDE, 0xAF, 0x47, 0x85, 0x34, 0x10, 0xE2}}, 1, 2};

}  // namespace kl
