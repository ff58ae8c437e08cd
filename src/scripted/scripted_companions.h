// Registers the headless stand-ins of the outside controls in a registry: the
// scripted file dialog and folder browser (answering from `queue`) and the shell
// functions that move a deleted file to the desktop trash.
#pragma once

#include <memory>

#include "songvane/companions.h"

#include "scripted/answer_queue.h"

namespace songvane::scripted {

void RegisterScriptedCompanions(ComponentRegistry& registry,
                                std::shared_ptr<AnswerQueue> queue = DefaultAnswerQueue());

}  // namespace songvane::scripted
