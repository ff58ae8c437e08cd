// The Player's additional automation interface, _PlayerEx: what a host gets beyond
// the default interface (time, subsongs, song text, levels, play controls, this
// Player's volume and fade-out, and the settings file), with DISPIDs of its own from
// 0x60040001 on. The default interface _Player and its DISPIDs stay as they are; the
// Player's dispatch object answers to _PlayerEx's id and, for a name or DISPID its
// default interface does not know, to these members, so a bridge reaches them by name
// on the Player itself.
//
// Automation carries 32-bit integers, booleans and text: times are whole ms (Error 6
// beyond 32 bits), the tempo and pitch factors percent (25..400), levels per mille
// (0..1000), lists a count and an item by 0-based index.
//
// Threading: the Player's thread, as every automation call.
#pragma once

#include <memory>
#include <string>

#include "automation/table_dispatch.h"
#include "songvane/player.h"

namespace songvane::automation {

const TypeDescription& PlayerExInterfaceType();  // _PlayerEx

class PlayerExDispatch : public TableDispatch {
 public:
  // `settingsPath`: the file Setting and SetSetting work on; empty: the file of the
  // Player's Helper when it is a StandardHelper, else the default one.
  explicit PlayerExDispatch(Player& player, std::string settingsPath = {});
  std::string SettingsPath() const;

  // _PlayerEx's rows: each member's description and its handler.
  static const InterfaceTable<PlayerExDispatch>& Table();

 private:
  Player& player_;
  std::string settingsPath_;
};

}  // namespace songvane::automation
