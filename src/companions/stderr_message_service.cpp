/*
 * Turns each message into a single line on a stream by filling in its parameters, flattening line
 * breaks and passing the text through TerminalText before the prefix is added.
 */
#include "companions/stderr_message_service.h"

#include <iostream>
#include <ostream>

#include "songvane/message_text.h"
#include "songvane/standard_companions.h"

namespace songvane::companions {

// The stream is held by reference and must outlive the service.
StderrMessageService::StderrMessageService(std::ostream& out, std::string prefix, bool colour)
    : out_(out), prefix_(std::move(prefix)), colour_(colour) {}

StderrMessageService::StderrMessageService() : StderrMessageService(std::cerr) {}

void StderrMessageService::ShowMessage(const std::string& text, const ValueList& params) {
  std::string line = FillMessageText(text, params);
  // One message, one line: a value with a line break must not start a fake line.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line = TerminalText(line);
  // The colour codes go around the prefix only, and are added after TerminalText so that it
  // handles just the message.
  if (colour_)
    out_ << "\x1b[1;31m" << prefix_ << "\x1b[0m" << line << "\n";
  else
    out_ << prefix_ << line << "\n";
  out_.flush();
}

}  // namespace songvane::companions

namespace songvane {

std::shared_ptr<MessageService> MakeStderrMessageService(std::string prefix, bool colour) {
  return std::make_shared<companions::StderrMessageService>(std::cerr, std::move(prefix), colour);
}

}  // namespace songvane
