// Prints a type library description as IDL text: the library's attributes, then its
// types in order, each interface's members in slot order with their DISPIDs, argument
// attributes, results and help strings.
#pragma once

#include <string>

#include "songvane/automation_types.h"

namespace songvane::automation {

std::string PrintIdl(const LibraryDescription& library);

// One member as it stands inside its interface: its attribute list
// ("[id(0x600300AA), helpstring(\"Loads a module.\")]") and, on the next line, its
// declaration ("HRESULT Load([in, out] BSTR* FileName, [out, retval] VARIANT_BOOL* result);"
// in a dual interface, "void BeforeLoad();" in a dispatch-only one).
std::string MemberAttributes(const MemberInfo& member);
std::string MemberDeclaration(const MemberInfo& member, bool dual);

}  // namespace songvane::automation
