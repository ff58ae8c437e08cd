// What code inside the project (tests, tools) may see of a Player beyond its API.
// Inline, so that it needs no exported symbol of the core library.
#pragma once

#include "binding/binding.h"
#include "player/player_impl.h"
#include "songvane/player.h"

namespace songvane::player {

struct PlayerInternals {
  // The Player's own engine binding state: its handles, module figures, play status.
  static const binding::BindingState& BindingState(const Player& player) {
    return player.impl_->engineBinding.State();
  }
};

}  // namespace songvane::player
