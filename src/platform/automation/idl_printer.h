// Prints a type library description as IDL text: the library's attributes, then its
// types in order, each interface's members in slot order with their DISPIDs, argument
// attributes, results and help strings.
#pragma once

#include <string>

#include "platform/automation/type_info.h"

namespace songvane::automation {

std::string PrintIdl(const LibraryDescription& library);

// One member as it stands inside its interface, without indentation or line break:
// "[id(0x600300AA), helpstring(\"Loads a module.\")] HRESULT Load(...);" (dual) or
// "[id(0x00000001)] void BeforeLoad();" (dispatch-only).
std::string PrintMember(const MemberInfo& member, bool dual);

}  // namespace songvane::automation
