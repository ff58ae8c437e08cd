/*
 * Builds IDL text from a LibraryDescription by joining strings, and does not check the names it is
 * given. PrintIdl writes the library's attributes, then forward declarations, then passes each
 * type to PrintType, which picks a layout by kind. Interface members go through MemberAttributes
 * and MemberDeclaration, which callers can also use on their own, and the spelling of types and
 * parameters comes from TypeName and Param. No state is kept between calls.
 */
#include "automation/idl_printer.h"

#include <cstdio>
#include <sstream>

namespace songvane::automation {

namespace {

// Pads with zeros to at least the given number of digits, so 0x409 with 4 digits gives 0x0409. A
// uint32_t has at most 8 hex digits; with the widths 4 and 8 used here the text and its terminator
// need 11 bytes at most.
std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// Puts a backslash before each quote and backslash, so that neither can end the IDL string early
// or start an escape. Other characters, line feeds included, pass through unchanged.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The IDL spelling of a type; interfaces are pointers.
std::string TypeName(const TypeRef& type) {
  switch (type.kind) {
    case TypeRef::kVoid:
      return "void";
    case TypeRef::kBool:
      return "VARIANT_BOOL";
    case TypeRef::kInt32:
      return "long";
    case TypeRef::kString:
      return "BSTR";
    case TypeRef::kEnum:
      return type.name;
    case TypeRef::kInterface:
      return type.name + "*";
  }
  // Reached only when kind matches none of the cases above.
  return "void";
}

// The star of a by-reference parameter is added to the one TypeName may already give, so an
// interface by reference gets two. An optional by-reference long named Amount with default 1
// becomes "[in, out, optional, defaultvalue(1)] long* Amount".
std::string Param(const ParamInfo& p) {
  std::string attributes = p.byRef ? "in, out" : "in";
  if (p.optional) attributes += ", optional";
  if (p.defaultValue) attributes += ", defaultvalue(" + std::to_string(*p.defaultValue) + ")";
  return "[" + attributes + "] " + TypeName(p.type) + (p.byRef ? "* " : " ") + p.name;
}

std::string Attributes(const std::vector<std::string>& list, const std::string& indent) {
  std::string out = indent + "[\n";
  // The last entry gets no comma, because an IDL attribute list may not end in one.
  for (size_t i = 0; i < list.size(); ++i)
    out += indent + "  " + list[i] + (i + 1 < list.size() ? ",\n" : "\n");
  return out + indent + "]\n";
}

// The order of the tests is the order in the output. dual is not a bit of flags but comes from the
// caller, and it falls after hidden: _Player gives hidden, dual, nonextensible, oleautomation.
std::vector<std::string> FlagNames(uint32_t flags, bool dual) {
  std::vector<std::string> names;
  if (flags & kHidden) names.push_back("hidden");
  if (dual) names.push_back("dual");
  if (flags & kNonExtensible) names.push_back("nonextensible");
  if (flags & kOleAutomation) names.push_back("oleautomation");
  if (flags & kControl) names.push_back("control");
  return names;
}

// The bracketed attributes above an interface or class: its uuid, flags and help.
std::string TypeAttributes(const TypeDescription& type, bool dual, const std::string& indent) {
  std::vector<std::string> list;
  if (dual) list.push_back("odl");
  list.push_back("uuid(" + type.guid.ToString() + ")");
  for (auto& f : FlagNames(type.flags, dual)) list.push_back(f);
  if (!type.helpString.empty()) list.push_back("helpstring(" + Quoted(type.helpString) + ")");
  return Attributes(list, indent);
}

void PrintType(std::ostringstream& out, const TypeDescription& type) {
  const std::string in = "    ";
  switch (type.kind) {
    case TypeKind::kDualInterface: {
      out << TypeAttributes(type, true, in);
      out << in << "interface " << type.name << " : IDispatch {\n";
      for (const MemberInfo& m : type.members)
        out << in << "    " << MemberAttributes(m) << "\n"
            << in << "    " << MemberDeclaration(m, true) << "\n";
      out << in << "};\n";
      break;
    }
    case TypeKind::kDispatchInterface: {
      out << TypeAttributes(type, false, in);
      out << in << "dispinterface " << type.name << " {\n";
      // Both section headings are written, but every member goes under methods, so the properties
      // section stays empty.
      out << in << "    properties:\n";
      out << in << "    methods:\n";
      for (const MemberInfo& m : type.members)
        out << in << "        " << MemberAttributes(m) << "\n"
            << in << "        " << MemberDeclaration(m, false) << "\n";
      out << in << "};\n";
      break;
    }
    case TypeKind::kClass: {
      out << TypeAttributes(type, false, in);
      out << in << "coclass " << type.name << " {\n";
      // The two names are plain strings that are not looked up, so they must equal the names of an
      // interface and a dispinterface in the same library.
      out << in << "    [default] interface " << type.defaultInterface << ";\n";
      out << in << "    [default, source] dispinterface " << type.defaultSource << ";\n";
      out << in << "};\n";
      break;
    }
    case TypeKind::kAlias: {
      std::string list = "uuid(" + type.guid.ToString() + "), public";
      for (auto& f : FlagNames(type.flags, false)) list += ", " + f;
      out << in << "typedef [" << list << "] " << type.aliasOf << " " << type.name << ";\n";
      break;
    }
    case TypeKind::kEnum: {
      out << in << "typedef [uuid(" << type.guid.ToString() << ")]\n";
      out << in << "enum {\n";
      for (size_t i = 0; i < type.values.size(); ++i) {
        const EnumValue& v = type.values[i];
        out << in << "    ";
        if (!v.helpString.empty()) out << "[helpstring(" << Quoted(v.helpString) << ")] ";
        out << v.name << " = " << v.value << (i + 1 < type.values.size() ? "," : "") << "\n";
      }
      out << in << "} " << type.name << ";\n";
      break;
    }
  }
}

}  // namespace

std::string MemberAttributes(const MemberInfo& m) {
  // The cast makes a negative DISPID print as its two's complement bits: -552 comes out as
  // 0xFFFFFDD8.
  std::string attributes = "id(" + Hex(static_cast<uint32_t>(m.dispid), 8) + ")";
  if (m.kind == MemberKind::kPropertyGet) attributes += ", propget";
  if (m.kind == MemberKind::kPropertyPut) attributes += ", propput";
  if (!m.helpString.empty()) attributes += ", helpstring(" + Quoted(m.helpString) + ")";
  return "[" + attributes + "]";
}

std::string MemberDeclaration(const MemberInfo& m, bool dual) {
  std::vector<std::string> params;
  for (const ParamInfo& p : m.params) params.push_back(Param(p));
  std::string line;
  if (dual) {
    // The return type of a dual member is taken by HRESULT, so its result becomes a last out
    // parameter, and a void result adds none. A result of interface type Instrument prints as
    // "[out, retval] Instrument** result".
    if (m.result.kind != TypeRef::kVoid)
      params.push_back("[out, retval] " + TypeName(m.result) + "* result");
    line = "HRESULT ";
  } else {
    line = TypeName(m.result) + " ";
  }
  line += m.name + "(";
  for (size_t i = 0; i < params.size(); ++i) line += (i ? ", " : "") + params[i];
  return line + ");";
}

std::string PrintIdl(const LibraryDescription& library) {
  std::ostringstream out;
  out << "// " << library.name << ", written from the automation tables.\n\n";
  std::vector<std::string> attributes = {
      "uuid(" + library.guid.ToString() + ")",
      "version(" + std::to_string(library.majorVersion) + "." +
          std::to_string(library.minorVersion) + ")",
      "lcid(" + Hex(library.lcid, 4) + ")",
  };
  if (!library.helpString.empty())
    attributes.push_back("helpstring(" + Quoted(library.helpString) + ")");
  if (!library.helpFile.empty()) attributes.push_back("helpfile(" + Quoted(library.helpFile) + ")");
  if (library.controlLibrary) attributes.push_back("control");
  out << Attributes(attributes, "");
  out << "library " << library.name << "\n{\n";
  if (!library.importLibrary.empty())
    out << "    importlib(" << Quoted(library.importLibrary) << ");\n\n";

  out << "    // The interfaces, declared ahead of their use.\n";
  // Members and classes may name an interface that is printed further down, as _Player names
  // Instruments and FileList, so the names have to be known before the first definition.
  for (const TypeDescription& t : library.types) {
    if (t.kind == TypeKind::kDualInterface) out << "    interface " << t.name << ";\n";
    if (t.kind == TypeKind::kDispatchInterface) out << "    dispinterface " << t.name << ";\n";
  }
  for (const TypeDescription& t : library.types) {
    out << "\n";
    PrintType(out, t);
  }
  out << "};\n";
  return out.str();
}

}  // namespace songvane::automation
