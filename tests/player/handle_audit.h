// Replays the recording fake engine's call log to find engine calls on handles the
// engine no longer holds.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace songvane::testing {

// Replays the fake engine's call log and reports every call that uses a handle the
// engine no longer holds, and every module the engine still held when the binding
// forgot it. The fake hands out module and play handles 1, 2, ... in order.
class HandleAudit {
 public:
  explicit HandleAudit(std::set<std::string> unloadable) : unloadable_(std::move(unloadable)) {}

  void Replay(const std::vector<std::string>& calls) {
    for (; seen_ < calls.size(); ++seen_) Check(calls[seen_]);
  }
  const std::vector<std::string>& Faults() const { return faults_; }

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

  void Check(const std::string& call) {
    const std::string name = call.substr(0, call.find('('));
    if (name == "MIDASloadModule") {
      if (!modules_.empty()) Fault(call + ": a loaded module was forgotten");
      const std::string file = call.substr(call.find('(') + 1, call.size() - call.find('(') - 2);
      if (!unloadable_.count(file)) modules_.insert(nextModule_++);
      return;
    }
    if (name == "MIDASclose") {
      modules_.clear();
      plays_.clear();
      return;
    }
    if (name == "MIDASinit" || name == "MIDASstartup" || name == "MIDASsuspend" ||
        name == "MIDASresume" || name == "MIDASstopBackgroundPlay" ||
        name == "MIDASstartBackgroundPlay" || name == "MIDASsetOption" ||
        name == "MIDASgetOption" || name == "MIDASsetAmplification")
      return;
    const auto args = Args(call);
    if (name == "MIDASplayModule") {
      NeedModule(args[0], call);
      if (!plays_.empty()) Fault(call + ": a second module plays");
      plays_.insert(nextPlay_++);
    } else if (name == "MIDASstopModule") {
      NeedPlay(args[0], call);
      plays_.erase(args[0]);
    } else if (name == "MIDASfreeModule") {
      NeedModule(args[0], call);
      if (!plays_.empty()) Fault(call + ": freed while playing");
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

  std::set<std::string> unloadable_;
  std::set<int32_t> modules_, plays_;
  int32_t nextModule_ = 1, nextPlay_ = 1;
  std::size_t seen_ = 0;
  std::vector<std::string> faults_;
};

}  // namespace songvane::testing
