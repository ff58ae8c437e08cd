/*
 * Checks the registry that creates companion objects from a class name and an interface type.
 * Factories are registered under a name, and Create runs the matching one on each call or throws
 * an Error that carries the requested name. The tests cover replacement, removal and the refused
 * cases, each on a registry of its own except for the one about the global instance.
 */
#include <gtest/gtest.h>

#include "companions/recording_message_service.h"
#include "songvane/companions.h"
#include "songvane/memory_helper.h"

namespace songvane {
namespace {

// Asks for a Helper and returns the number of the Error raised, or 0 if creation succeeds, so a
// wrongly accepted name shows up as a mismatch in the caller.
int32_t CreateError(const ComponentRegistry& registry, const std::string& name) {
  try {
    registry.Create<Helper>(name);
  } catch (const Error& e) {
    EXPECT_EQ(e.Source(), name);
    return e.Number();
  }
  return 0;
}

TEST(ComponentRegistryTest, CreatesRegisteredClassesByName) {
  ComponentRegistry registry;
  int made = 0;
  registry.Register<Helper>(class_names::kHelper, [&] {
    ++made;
    return std::make_shared<MemoryHelper>();
  });
  registry.Register<MessageService>(class_names::kMessageService, [] {
    return std::make_shared<companions::RecordingMessageService>();
  });
  auto first = registry.Create<Helper>("QUENSOVAHelper.Helper");
  auto second = registry.Create<Helper>("QUENSOVAHelper.Helper");
  // Both objects are still held here, so different addresses prove two distinct objects.
  EXPECT_NE(first, second);  // a new object each time
  EXPECT_EQ(made, 2);
  EXPECT_NE(registry.Create<MessageService>("QUENSOVAHelper.MessageService"), nullptr);

  // A later registration replaces the earlier one.
  registry.Register<Helper>(class_names::kHelper, [] {
    auto h = std::make_shared<MemoryHelper>();
    h->SetMixRate(8000);
    return h;
  });
  EXPECT_EQ(registry.Create<Helper>(class_names::kHelper)->MixRate(), 8000);
}

TEST(ComponentRegistryTest, RefusesWhatItCannotCreateWithError429) {
  ComponentRegistry registry;
  registry.Register<MessageService>(class_names::kMessageService, [] {
    return std::make_shared<companions::RecordingMessageService>();
  });
  // This factory runs but returns null, which Create must report as an error and not hand to the
  // caller.
  registry.Register<Helper>("Null.Helper", [] { return std::shared_ptr<Helper>(); });
  registry.Register<Helper>(class_names::kHelper, [] { return std::make_shared<MemoryHelper>(); });
  registry.Unregister(class_names::kHelper);

  struct Row {
    const char* why;
    std::string name;
  };
  // The "other interface" row names a class that is registered, but as a MessageService; asking
  // for it as a Helper must fail.
  const std::vector<Row> rows = {{"never registered", "QUENOSDialog.OSDialog"},
                                 {"unregistered", class_names::kHelper},
                                 {"other interface", class_names::kMessageService},
                                 {"factory gave nothing", "Null.Helper"},
                                 {"name differs in case", "quensovahelper.messageservice"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(CreateError(registry, row.name), errors::kClassNotRegistered);
  }
  EXPECT_FALSE(registry.IsRegistered(class_names::kHelper));
  // The refused request for this name above has not removed its registration.
  EXPECT_TRUE(registry.IsRegistered(class_names::kMessageService));
}

TEST(ComponentRegistryTest, GlobalIsOneRegistry) {
  EXPECT_EQ(&ComponentRegistry::Global(), &ComponentRegistry::Global());
}

}  // namespace
}  // namespace songvane
