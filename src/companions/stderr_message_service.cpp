#include "companions/stderr_message_service.h"

#include <iostream>
#include <ostream>

namespace songvane::companions {

std::string FillPlaceholders(const std::string& text, const ValueList& params) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      size_t digits = 1;
      if (i + 2 < text.size() && text[i + 2] >= '0' && text[i + 2] <= '9') digits = 2;
      // "%12" with fewer than 12 values reads as "%1" followed by "2".
      size_t number = std::stoul(text.substr(i + 1, digits));
      if (digits == 2 && number > params.size()) {
        digits = 1;
        number = static_cast<size_t>(text[i + 1] - '0');
      }
      if (number <= params.size()) {
        out += params[number - 1].ToText();
        i += digits;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

StderrMessageService::StderrMessageService(std::ostream& out, std::string prefix, bool colour)
    : out_(out), prefix_(std::move(prefix)), colour_(colour) {}

StderrMessageService::StderrMessageService() : StderrMessageService(std::cerr) {}

void StderrMessageService::ShowMessage(const std::string& text, const ValueList& params) {
  std::string line = FillPlaceholders(text, params);
  // One message, one line: a value with a line break must not start a fake line.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  if (colour_)
    out_ << "\x1b[1;31m" << prefix_ << "\x1b[0m" << line << "\n";
  else
    out_ << prefix_ << line << "\n";
  out_.flush();
}

}  // namespace songvane::companions
