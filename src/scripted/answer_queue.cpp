/*
 * Hands every caller the same queue, created on first use.
 */
#include "songvane/scripted.h"

namespace songvane::scripted {

std::shared_ptr<AnswerQueue> DefaultAnswerQueue() {
  static auto queue = std::make_shared<AnswerQueue>();
  return queue;
}

}  // namespace songvane::scripted
