/*
 * Holds the one process-wide component registry, built on first use.
 */
#include "songvane/companions.h"

namespace songvane {

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

}  // namespace songvane
