// The library's tables against the published surface, row by row, and the IDL text
// printed from them.
#include <gtest/gtest.h>

#include <cstdio>

#include "automation/idl_printer.h"
#include "automation/player_dispatch.h"

namespace songvane::automation {
namespace {

// A member written the way the published tables write it:
// "Load | method | 0x600300AA | FileName: string, by reference | boolean | Loads a module."
std::string TypeText(const TypeRef& t) {
  // Turns a type into the word the tables use. Enums and interfaces fall to the default and appear
  // under their own name, such as sovaConfigEnum or Instruments.
  switch (t.kind) {
    case TypeRef::kVoid:
      return "none";
    case TypeRef::kBool:
      return "boolean";
    case TypeRef::kInt32:
      return "32-bit";
    case TypeRef::kString:
      return "string";
    default:
      return t.name;
  }
}

// Joins six columns with " | ": name, kind, id, arguments, result and help text. An empty column
// reads "none", so the number of columns is the same for each member.
std::string MemberLine(const MemberInfo& m) {
  std::string kind = m.kind == MemberKind::kMethod        ? "method"
                     : m.kind == MemberKind::kPropertyGet ? "property get"
                                                          : "property put";
  // Dispatch id 0 marks the member that is used when none is named, such as Item of FileList.
  if (m.dispid == 0) kind += ", default member";
  char id[16];
  // Ids from 1 to 255 are printed as decimals, which covers the events: PositionChange shows as
  // 15. Others take eight hex digits, and the cast lets the negative id of About appear as
  // 0xFFFFFDD8. The longest result is 10 characters and the terminator, which fits the buffer.
  std::snprintf(id, sizeof id, m.dispid > 0 && m.dispid < 0x100 ? "%d" : "0x%08X",
                static_cast<unsigned>(m.dispid));
  std::string args;
  for (const ParamInfo& p : m.params) {
    // Arguments are separated by a semicolon because the commas already separate the attributes
    // within one argument.
    if (!args.empty()) args += "; ";
    args += p.name + ": " + TypeText(p.type);
    if (p.byRef) args += ", by reference";
    if (p.optional) args += ", optional";
    // The default is itself optional, and a default of 0 is still printed: the owner argument of
    // ShowLoad ends in "optional, default 0", while an argument without one gets no such part.
    if (p.defaultValue) args += ", default " + std::to_string(*p.defaultValue);
  }
  // Id 0 would have come out of the format above as 0x00000000, so it is written as a plain 0
  // here. The help text is taken over unchanged, down to the trailing blank in that of BeforeStop.
  return m.name + " | " + kind + " | " + (m.dispid == 0 ? "0" : id) + " | " +
         (args.empty() ? "none" : args) + " | " + TypeText(m.result) + " | " +
         (m.helpString.empty() ? "none" : m.helpString);
}

// Keeps the order of the table, so a comparison of the rows also checks the order of the members.
std::vector<std::string> Rows(const TypeDescription& type) {
  std::vector<std::string> rows;
  for (const MemberInfo& m : type.members) rows.push_back(MemberLine(m));
  return rows;
}

TEST(Library, InterfaceTablesMatchThePublishedRows) {
  struct Table {
    std::string type;
    std::vector<std::string> rows;
  };
  // Neighbouring string literals join into one, so a long row may be split over several lines and
  // only a comma ends it; leaving out a comma would merge two rows. A property that can be read
  // and written takes two rows with the same id, the get before the put. The help texts must match
  // letter by letter, including their spelling.
  const std::vector<Table> tables = {
      {"_Player",
       {
           "About | method | 0xFFFFFDD8 | none | none | none",
           "Load | method | 0x600300AA | FileName: string, by reference | boolean | Loads a "
           "module.",
           "CloseModule | method | 0x600300AB | none | none | Closes the current module.",
           "Play | method | 0x600300AC | none | none | Plays the loaded module.",
           "StopPlay | method | 0x600300AE | none | none | Stops the playback.",
           "Pause | method | 0x600300AF | none | none | Pauses the playback.",
           "FastForward | method | 0x600300B0 | Amount: 32-bit, by reference, optional, default 1 "
           "| "
           "none | Moves the position forward.",
           "Rewind | method | 0x600300B1 | Amount: 32-bit, by reference, optional, default 1 | "
           "none | "
           "Moves the position backward.",
           "SetPosition | method | 0x600300B2 | NewPosition: 32-bit, by reference | none | Sets "
           "the "
           "position of the module to a specified position.",
           "ShowLoad | method | 0x600300B3 | hWnd_To_Lock: 32-bit, by reference, optional, default "
           "0 "
           "| boolean | Displays a load dialog.",
           "ShowConfig | method | 0x600300B4 | Config: sovaConfigEnum, by reference | none | "
           "Displays "
           "the configuration dialog.",
           "Delete | method | 0x600300B5 | none | boolean | Deletes the active module.",
           "Copy | method | 0x600300B6 | none | boolean | Copies the current module.",
           "Move | method | 0x600300B7 | none | boolean | Moves the active module.",
           "Rename | method | 0x600300B8 | none | boolean | Renames the active module.",
           "Instruments | property get | 0x6803009B | none | Instruments | none",
           "FileList | property get | 0x6803009A | none | FileList | none",
           "Title | property get | 0x68030099 | none | string | none",
           "Length | property get | 0x68030098 | none | 32-bit | none",
           "Patterns | property get | 0x68030097 | none | 32-bit | none",
           "Channels | property get | 0x68030096 | none | 32-bit | none",
           "FileName | property get | 0x68030095 | none | string | none",
           "CurrentPosition | property get | 0x68030094 | none | 32-bit | none",
           "CurrentPattern | property get | 0x68030093 | none | 32-bit | none",
           "CurrentRow | property get | 0x68030092 | none | 32-bit | none",
           "DisplayInitFailure | property get | 0x68030091 | none | boolean | none",
           "DisplayInitFailure | property put | 0x68030091 | value: boolean, by reference | none | "
           "none",
           "DisplayLoadFailure | property get | 0x68030090 | none | boolean | none",
           "DisplayLoadFailure | property put | 0x68030090 | value: boolean, by reference | none | "
           "none",
           "AllowMultiOpen | property get | 0x6803008F | none | boolean | none",
           "AllowMultiOpen | property put | 0x6803008F | value: boolean, by reference | none | "
           "none",
           "AutoPlay | property get | 0x6803008E | none | boolean | none",
           "AutoPlay | property put | 0x6803008E | value: boolean, by reference | none | none",
           "UnloadEngineOnClose | property get | 0x6803008D | none | boolean | none",
           "UnloadEngineOnClose | property put | 0x6803008D | value: boolean, by reference | none "
           "| "
           "none",
           "ShowHelp | method | 0x600300C8 | Help: sovaHelpEnum, by reference | none | Displays "
           "the "
           "Songvane help.",
       }},
      {"__Player",
       {
           "BeforeLoad | method | 1 | none | none | Raised before a module is about to be loaded.",
           "AfterLoad | method | 2 | none | none | none",
           "BeforePlay | method | 3 | none | none | Raised before the playback of a module is "
           "about "
           "to be started.",
           "AfterPlay | method | 4 | none | none | none",
           "BeforeStop | method | 5 | none | none | Raised before the playback of a module is "
           "about "
           "to be stopped. ",
           "AfterStop | method | 6 | none | none | none",
           "BeforePause | method | 7 | none | none | Raised before the playback is baout to be "
           "paused.",
           "AfterPause | method | 8 | none | none | none",
           "BeforeClose | method | 9 | none | none | Raised before a module is about to be closed.",
           "AfterClose | method | 10 | none | none | none",
           "BeforeFadeout | method | 11 | none | none | Raised before a module is about the be "
           "faded "
           "out.",
           "AfterFadeout | method | 12 | none | none | none",
           "ModuleRestart | method | 13 | none | none | Raised when the module restarts (loops).",
           "InitFailed | method | 14 | none | none | Raised when the init of the playback-engine "
           "has "
           "failed.",
           "PositionChange | method | 15 | Position: 32-bit, by reference | none | Raised when the "
           "position of the acitve module changes.",
           "PatternChange | method | 16 | Pattern: 32-bit, by reference | none | Raised when the "
           "current Pattern of the module changes.",
           "RowChange | method | 17 | Row: 32-bit, by reference | none | Raised when the row "
           "inside "
           "the current module changes.",
       }},
      {"Instruments",
       {
           "Count | method | 0x60030003 | none | 32-bit | none",
           "Item | method, default member | 0 | Index: 32-bit, by reference | Instrument | none",
           "AllAsText | property get | 0x68030000 | none | string | none",
       }},
      {"Instrument", {"Text | property get, default member | 0 | none | string | none"}},
      {"FileList",
       {
           "Count | property get | 0x68030008 | none | 32-bit | none",
           "Item | property get, default member | 0 | Index: 32-bit, by reference | string | none",
           "Clear | method | 0x6003000B | none | none | none",
           "Remove | method | 0x6003000C | Index: 32-bit, by reference | none | none",
           "GetNext | method | 0x6003000D | none | 32-bit | none",
           "GetPrevious | method | 0x6003000E | none | 32-bit | none",
           "GetFirst | method | 0x6003000F | none | 32-bit | none",
           "GetLast | method | 0x60030010 | none | 32-bit | none",
           "GetRandom | method | 0x60030011 | none | 32-bit | none",
       }},
      {"sovaConstants", {}},
  };
  const LibraryDescription& library = PlayerLibrary();
  for (const Table& table : tables) {
    SCOPED_TRACE(table.type);
    const TypeDescription* type = library.Find(table.type);
    // The next line dereferences the pointer, so an unknown name has to end the test here.
    ASSERT_NE(type, nullptr);
    // Compares the whole list at once: a missing, additional or moved member fails as surely as a
    // changed one. For sovaConstants the empty list means that the interface must have no members.
    EXPECT_EQ(Rows(*type), table.rows);
  }
}

TEST(Library, EnumsMatchThePublishedValues) {
  // Each value is given as its name, its number and its help string, and the help string repeats
  // the name. The order within an enum counts as well, since the lists are compared as a whole.
  const std::vector<std::pair<std::string, std::vector<EnumValue>>> enums = {
      {"sovaConfigEnum",
       {{"sovaConfigAll", 0, "sovaConfigAll"},
        {"sovaConfigGeneral", 2, "sovaConfigGeneral"},
        {"sovaConfigMixing", 4, "sovaConfigMixing"},
        {"sovaConfigBuffer", 8, "sovaConfigBuffer"},
        {"sovaConfigVolume", 16, "sovaConfigVolume"},
        {"sovaConfigSystemVolume", 32, "sovaConfigSystemVolume"},
        {"sovaConfigFadeout", 64, "sovaConfigFadeout"},
        {"sovaConfigDesigns", 128, "sovaConfigDesigns"}}},
      {"sovaHelpEnum",
       {{"sovaHelpGeneral", 2, "sovaHelpGeneral"},
        {"sovaHelpContents", 4, "sovaHelpContents"},
        {"sovaHelpUsing", 8, "sovaHelpUsing"},
        {"sovaHelpDesigns", 16, "sovaHelpDesigns"}}},
  };
  for (const auto& [name, values] : enums) {
    SCOPED_TRACE(name);
    const TypeDescription* type = PlayerLibrary().Find(name);
    ASSERT_NE(type, nullptr);
    // The kind is checked apart from the values, because a lookup by name would also find an
    // interface.
    EXPECT_EQ(type->kind, TypeKind::kEnum);
    EXPECT_EQ(type->values, values);
  }
}

TEST(Library, HoldsItsTypesInOrderWithDistinctIds) {
  const LibraryDescription& library = PlayerLibrary();
  EXPECT_EQ(library.name, "QUENSOVAPlayer");
  EXPECT_EQ(library.majorVersion, 5);
  EXPECT_EQ(library.minorVersion, 2);
  EXPECT_EQ(library.lcid, 0x409u);
  EXPECT_EQ(library.helpString, "Quen Songvane 2.0 Player Control");
  EXPECT_TRUE(library.controlLibrary);
  EXPECT_TRUE(library.helpFile.empty());

  // What is fixed for each type by its place in the library. The members are compared in the tests
  // above.
  struct Expected {
    std::string name;
    TypeKind kind;
    uint32_t flags;
  };
  // The two flags shared by all dual interfaces here; _Player adds kHidden to them.
  const uint32_t dualFlags = kNonExtensible | kOleAutomation;
  // Compared index by index, so a type inserted in the middle shifts all that follow and fails for
  // each of them. A type that isn't listed here fails the size check below.
  const std::vector<Expected> order = {
      {"_Player", TypeKind::kDualInterface, kHidden | dualFlags},
      {"Player", TypeKind::kClass, kControl},
      {"Player___v0", TypeKind::kAlias, kHidden},
      {"Instruments", TypeKind::kDualInterface, dualFlags},
      {"Instrument", TypeKind::kDualInterface, dualFlags},
      {"FileList", TypeKind::kDualInterface, dualFlags},
      {"sovaConstants", TypeKind::kDualInterface, dualFlags},
      {"__Player", TypeKind::kDispatchInterface, kHidden},
      {"sovaConfigEnum", TypeKind::kEnum, 0},
      {"sovaHelpEnum", TypeKind::kEnum, 0},
      {"_PlayerEx", TypeKind::kDualInterface, dualFlags},  // ours, last
  };
  // Has to stop the test on a difference, since the loop indexes the library by the length of this
  // list.
  ASSERT_EQ(library.types.size(), order.size());
  // Starts with two ids that belong to no entry of the list but may not be reused by one: the
  // library's own and that of the older event interface. The older id of the player interface must
  // not be added, because Player___v0 carries it, as the last check of this test shows.
  std::vector<Guid> seen = {library.guid, ids::kPlayerEventsV0};
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i].name);
    EXPECT_EQ(library.types[i].name, order[i].name);
    EXPECT_EQ(library.types[i].kind, order[i].kind);
    EXPECT_EQ(library.types[i].flags, order[i].flags);
    // Each type is compared with the ids collected so far and then joins them, so every pair is
    // checked once.
    for (const Guid& other : seen) EXPECT_FALSE(library.types[i].guid == other);
    seen.push_back(library.types[i].guid);
  }
  const TypeDescription* player = library.Find("Player");
  // The class names its interfaces by text; these are the ones a client gets without asking for a
  // particular interface, for calls and for events.
  EXPECT_EQ(player->defaultInterface, "_Player");
  EXPECT_EQ(player->defaultSource, "__Player");
  // The alias keeps the older id of the interface usable under a name of its own while it stands
  // for the current _Player.
  EXPECT_EQ(library.Find("Player___v0")->aliasOf, "_Player");
  EXPECT_EQ(library.Find("Player___v0")->guid, ids::kPlayerInterfaceV0);
}

TEST(Idl, CarriesTheLibraryAndEveryMemberInSlotOrder) {
  const std::string idl = LibraryIdl();
  // Whole fragments with their line breaks and indentation, so the layout of the text is checked
  // along with the words. They are written out by hand, unlike the loop further down, which takes
  // the expected text from the printer's own functions.
  for (const char* line : {
           "  uuid(B341FB20-14F3-4C72-83A6-728E63815F2F),\n  version(5.2),\n  lcid(0x0409),\n"
           "  helpstring(\"Quen Songvane 2.0 Player Control\"),\n  control\n]\nlibrary "
           "QUENSOVAPlayer\n",
           "    importlib(\"stdole2.tlb\");\n",
           "    interface _Player : IDispatch {\n        [id(0xFFFFFDD8)]\n        HRESULT "
           "About();\n",
           "HRESULT FastForward([in, out, optional, defaultvalue(1)] long* Amount);",
           "HRESULT ShowLoad([in, out, optional, defaultvalue(0)] long* hWnd_To_Lock, [out, "
           "retval] "
           "VARIANT_BOOL* result);",
           "        [id(0x68030091), propput]\n        HRESULT DisplayInitFailure([in, out] "
           "VARIANT_BOOL* "
           "value);\n",
           "        HRESULT ShowHelp([in, out] sovaHelpEnum* Help);\n    };\n",
           "    coclass Player {\n        [default] interface _Player;\n        [default, source] "
           "dispinterface __Player;\n    };\n",
           "    typedef [uuid(7BC82D5A-4A86-4214-912A-24A5A30B3612), public, hidden] _Player "
           "Player___v0;\n",
           "[id(0x00000000)]\n        HRESULT Item([in, out] long* Index, [out, retval] "
           "Instrument** "
           "result);",
           "    interface sovaConstants : IDispatch {\n    };\n",
           "helpstring(\"Raised before the playback of a module is about to be stopped. \")]",
           "            void PositionChange([in, out] long* Position);\n",
           "        [helpstring(\"sovaConfigDesigns\")] sovaConfigDesigns = 128\n    } "
           "sovaConfigEnum;\n",
       }) {
    SCOPED_TRACE(line);
    EXPECT_NE(idl.find(line), std::string::npos);
  }

  // Every member of every interface, in slot order within its own block.
  for (const TypeDescription& type : PlayerLibrary().types) {
    const bool dual = type.kind == TypeKind::kDualInterface;
    // Classes, aliases and enums have no member blocks of this form and are left out.
    if (!dual && type.kind != TypeKind::kDispatchInterface) continue;
    SCOPED_TRACE(type.name);
    // The blank after the name matters. It keeps "interface _Player " from matching _PlayerEx, and
    // it passes over the mentions in the coclass, where a semicolon follows the name.
    size_t at = idl.find((dual ? "interface " : "dispinterface ") + type.name + " ");
    ASSERT_NE(at, std::string::npos);
    // The first "};" after the heading closes this block and limits the search for its members.
    const size_t end = idl.find("};", at);
    for (const MemberInfo& m : type.members) {
      SCOPED_TRACE(m.name);
      // The attributes stand on a line of their own above the declaration. They tell the get and
      // the put of a property apart, which share an id: only the put has propput.
      const std::string text = MemberAttributes(m) + "\n";
      const size_t found = idl.find(text, at);
      // Covers two failures in one check: a member that turns up only in a later block, and one
      // not found at all, as npos is the largest size_t. It must stop the test, because the
      // position is used below.
      ASSERT_LT(found, end);
      // After the indentation the declaration must follow directly, so attributes can't be paired
      // with the declaration of another member.
      EXPECT_EQ(idl.compare(idl.find_first_not_of(' ', found + text.size()),
                            MemberDeclaration(m, dual).size(), MemberDeclaration(m, dual)),
                0);
      // The next search begins behind this member. One printed earlier than its slot in the table
      // would no longer be found within the block, which is how the loop checks the order.
      at = found + text.size();
    }
  }
}

}  // namespace
}  // namespace songvane::automation
