// A MessageService for programs on a terminal: each message is one line on stderr
// (or the stream given), its placeholders filled from the parameter list.
//
// Threading: user-interface thread only.
// Failures: none; a stream that cannot be written loses the message.
#pragma once

#include <iosfwd>
#include <string>

#include "songvane/companions.h"

namespace songvane::companions {

class StderrMessageService : public MessageService {
 public:
  // `prefix` starts every line ("songvane: "). Colour only when `colour` is true.
  explicit StderrMessageService(std::ostream& out,
                                std::string prefix = "songvane: ", bool colour = false);
  StderrMessageService();  // std::cerr, "songvane: ", no colour

  void ShowMessage(const std::string& text, const ValueList& params) override;

 private:
  std::ostream& out_;
  std::string prefix_;
  bool colour_;
};

}  // namespace songvane::companions
