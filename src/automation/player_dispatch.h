// The automation face of the Player: the tables of _Player (36 slots) and __Player
// (17 events), the whole library they belong to, the dispatch object that wraps a
// Player, and its event connections.
#pragma once

#include <memory>

#include "automation/event_connections.h"
#include "automation/file_list_dispatch.h"
#include "automation/instruments_dispatch.h"
#include "automation/player_ex_dispatch.h"
#include "automation/table_dispatch.h"
#include "songvane/player.h"

namespace songvane::automation {

const TypeDescription& PlayerInterfaceType();  // _Player
// PlayerLibrary() (songvane/automation_types.h) holds _Player, Player, Player___v0,
// Instruments, Instrument, FileList, sovaConstants, __Player, sovaConfigEnum,
// sovaHelpEnum, _PlayerEx, in that order.

// _Player over a Player. Answers to _Player's id and its earlier one; accepts event
// connections for __Player's id and the earlier event id, each receiving every event.
// The Instruments and FileList properties hand out the same object every time.
// Also answers to _PlayerEx's id (the same object every time), and takes a name or
// DISPID that _Player lacks as one of _PlayerEx's.
class PlayerDispatch : public TableDispatch {
 public:
  explicit PlayerDispatch(std::shared_ptr<Player> player);
  ~PlayerDispatch() override;

  Status QueryInterface(const Guid& iid, std::shared_ptr<Dispatch>& out) override;
  Status GetIdOfName(const std::string& name, DispId& id) const override;
  Status Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                ErrorInfo* error = nullptr, int32_t* argError = nullptr) override;

  Status Advise(const Guid& events, std::shared_ptr<Dispatch> sink, uint32_t& cookie) override;
  Status Unadvise(uint32_t cookie) override;

  Player& GetPlayer() const noexcept { return *player_; }

  // _Player's rows: each member's description and its handler.
  static const InterfaceTable<PlayerDispatch>& Table();

 private:
  // Turns the Player's native events into dispatch calls on the connected sinks.
  class EventAdapter : public PlayerEvents {
   public:
    explicit EventAdapter(EventConnections& connections) : connections_(connections) {}
    void BeforeLoad() override { Raise(1); }
    void AfterLoad() override { Raise(2); }
    void BeforePlay() override { Raise(3); }
    void AfterPlay() override { Raise(4); }
    void BeforeStop() override { Raise(5); }
    void AfterStop() override { Raise(6); }
    void BeforePause() override { Raise(7); }
    void AfterPause() override { Raise(8); }
    void BeforeClose() override { Raise(9); }
    void AfterClose() override { Raise(10); }
    void BeforeFadeout() override { Raise(11); }
    void AfterFadeout() override { Raise(12); }
    void ModuleRestart() override { Raise(13); }
    void InitFailed() override { Raise(14); }
    void PositionChange(int32_t& Position) override { Raise(15, &Position); }
    void PatternChange(int32_t& Pattern) override { Raise(16, &Pattern); }
    void RowChange(int32_t& Row) override { Raise(17, &Row); }

   private:
    void Raise(DispId event, int32_t* member = nullptr);
    EventConnections& connections_;
  };

  std::shared_ptr<Player> player_;
  EventConnections connections_;
  EventAdapter adapter_;
  std::shared_ptr<InstrumentsDispatch> instruments_;
  std::shared_ptr<FileListDispatch> fileList_;
  std::shared_ptr<PlayerExDispatch> extras_;
};

}  // namespace songvane::automation
