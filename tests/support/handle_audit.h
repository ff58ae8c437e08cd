// Replays the recording fake engine's call log to find engine calls on handles the
// engine no longer holds: the one check of handle lifetimes for the tests and the
// control fuzzer.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace songvane::support {

// Reports every call that uses a module or play handle the engine no longer holds, and
// (while `checkLeaks` holds, for one Player) every module or play the engine still held
// when the binding forgot it: a load while a module is held, a second play, a free while
// playing. The fake hands out module and play handles 1, 2, ... in order; a load of a
// file in `unloadable` gives no module. The engine counts its users: each MIDASinit that
// succeeds adds one, each MIDASclose takes one, and the last close releases everything.
// With several Players, turn `checkLeaks` off and compare Modules(), Plays() and Users()
// with what the Players hold.
class HandleAudit {
 public:
  explicit HandleAudit(std::set<std::string> unloadable = {})
      : unloadable_(std::move(unloadable)) {}

  // Off once two controls share the binding of a thread: each may then stop, free or
  // replace what the other holds, so only the use of dead handles is judged.
  bool checkLeaks = true;
  // What the fake's MIDASinit answers (1 unless a test scripts a failure).
  int32_t initResult = 1;

  // Checks the calls of `calls` not seen so far (the log only grows between calls).
  void Replay(const std::vector<std::string>& calls) {
    for (; seen_ < calls.size(); ++seen_) Check(calls[seen_]);
  }
  // Checks one call (for a caller that empties the log itself).
  void Check(const std::string& call) {
    const std::string name = call.substr(0, call.find('('));
    if (name == "MIDASloadModule") {
      if (checkLeaks && !modules_.empty()) Fault(call + ": a loaded module was forgotten");
      const std::string file = call.substr(call.find('(') + 1, call.size() - call.find('(') - 2);
      if (!unloadable_.count(file)) modules_.insert(nextModule_++);
      return;
    }
    if (name == "MIDASinit") {
      if (initResult == 1) ++users_;
      return;
    }
    if (name == "MIDASclose") {  // the last user's close releases everything
      if (users_ > 0) --users_;
      if (users_ == 0) {
        modules_.clear();
        plays_.clear();
      }
      return;
    }
    if (name == "MIDASstartup" || name == "MIDASsuspend" || name == "MIDASresume" ||
        name == "MIDASstopBackgroundPlay" || name == "MIDASstartBackgroundPlay" ||
        name == "MIDASsetOption" || name == "MIDASgetOption" || name == "MIDASsetAmplification")
      return;
    const auto args = Args(call);
    if (name == "MIDASplayModule") {
      NeedModule(args[0], call);
      if (checkLeaks && !plays_.empty()) Fault(call + ": a second module plays");
      plays_[nextPlay_++] = args[0];
    } else if (name == "MIDASstopModule") {
      NeedPlay(args[0], call);
      plays_.erase(args[0]);
    } else if (name == "MIDASfreeModule") {
      NeedModule(args[0], call);
      for (auto it = plays_.begin(); it != plays_.end();) {
        if (it->second != args[0]) {
          ++it;
          continue;
        }
        if (checkLeaks) Fault(call + ": freed while playing");
        it = plays_.erase(it);
      }
      modules_.erase(args[0]);
    } else if (name == "MIDASgetModuleInfo" || name == "MIDASgetInstrumentInfo") {
      NeedModule(args[0], call);
    } else if (name == "MIDASsetPosition" || name == "MIDASsetMusicVolume" ||
               name == "MIDASgetPlayStatus") {
      NeedPlay(args[0], call);
    } else {
      Fault(call + ": unknown entry point");
    }
  }

  const std::vector<std::string>& Faults() const { return faults_; }
  // What the engine holds now: its modules, its plays, its users.
  const std::set<int32_t>& Modules() const { return modules_; }
  std::set<int32_t> Plays() const {
    std::set<int32_t> plays;
    for (const auto& [play, module] : plays_) plays.insert(play);
    return plays;
  }
  int Users() const { return users_; }

 private:
  static std::vector<int32_t> Args(const std::string& call) {
    std::vector<int32_t> args;
    const auto open = call.find('(');
    std::string inner = call.substr(open + 1, call.size() - open - 2);
    std::size_t pos = 0;
    while (pos < inner.size()) {
      auto comma = inner.find(',', pos);
      if (comma == std::string::npos) comma = inner.size();
      args.push_back(std::stoi(inner.substr(pos, comma - pos)));
      pos = comma + 1;
    }
    return args;
  }
  void Fault(const std::string& what) { faults_.push_back(what); }
  void NeedModule(int32_t h, const std::string& call) {
    if (!modules_.count(h)) Fault(call + ": module handle not held");
  }
  void NeedPlay(int32_t h, const std::string& call) {
    if (!plays_.count(h)) Fault(call + ": play handle not held");
  }

  std::set<std::string> unloadable_;
  std::set<int32_t> modules_;
  std::map<int32_t, int32_t> plays_;  // play handle, its module
  int32_t nextModule_ = 1, nextPlay_ = 1;
  int users_ = 0;
  std::size_t seen_ = 0;
  std::vector<std::string> faults_;
};

}  // namespace songvane::support
