// The automation face of the play list, and its table.
#pragma once

#include <memory>

#include "automation/table_dispatch.h"
#include "songvane/file_list.h"

namespace songvane::automation {

// The table of FileList, in slot order.
const TypeDescription& FileListType();

// FileList: Count, Item (the default member), Clear, Remove, GetNext, GetPrevious,
// GetFirst, GetLast, GetRandom.
class FileListDispatch : public TableDispatch {
 public:
  explicit FileListDispatch(std::shared_ptr<FileList> list);
  const std::shared_ptr<FileList>& List() const noexcept { return list_; }
  static const InterfaceTable<FileListDispatch>& Table();

 private:
  std::shared_ptr<FileList> list_;
};

}  // namespace songvane::automation
