// The load dialog flow: what is set on the dialog and in which order, the play list
// and LoadPath after a choice or a cancel, and the load of the first file.
#include "playlist/load_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "scripted/scripted_dialogs.h"
#include "songvane/memory_helper.h"

namespace songvane::playlist {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Label and pattern alternate between the bars, and semicolons join the patterns of one label. The
// text is compared whole, so a change in order or spelling fails the test.
constexpr const char* kFilter =
    "All Modules|*.XM;*.S3M;*.MOD;*.IT|FastTracker modules (*.XM)|*.XM|Impulse Tracker modules "
    "(*.IT)|*.IT|ScreamTracker modules (*.S3M)|*.S3M|Protracker modules (*.MOD)|*.MOD|All Files "
    "(*.*)|*.*";

using Log = std::vector<std::string>;

// The scripted dialog, with every call written to the shared log.
class LoggingDialog : public scripted::ScriptedFileDialog {
 public:
  LoggingDialog(std::shared_ptr<scripted::AnswerQueue> queue, Log& log)
      : ScriptedFileDialog(std::move(queue)), log_(log) {}
  // The overrides log first and then call the base class, so the scripted dialog still keeps its
  // values and gives its answer.
  void SetDefaultFile(const std::string& f) override {
    log_.push_back("DefaultFile=" + f);
    ScriptedFileDialog::SetDefaultFile(f);
  }
  void SetInitialDir(const std::string& d) override {
    log_.push_back("InitialDir=" + d);
    ScriptedFileDialog::SetInitialDir(d);
  }
  void SetMultiSelect(bool m) override {
    log_.push_back(std::string("MultiSelect=") + (m ? "true" : "false"));
    ScriptedFileDialog::SetMultiSelect(m);
  }
  void SetFilter(const std::string& f) override {
    // Only the call is logged, not the long text; the tests compare that through the dialog's
    // filter member.
    log_.push_back("Filter");
    ScriptedFileDialog::SetFilter(f);
  }
  void ShowOpen(int32_t owner) override {
    log_.push_back("ShowOpen(" + std::to_string(owner) + ")");
    ScriptedFileDialog::ShowOpen(owner);
  }

 private:
  Log& log_;
};

// Logs reads as "LoadPath?" and writes as "LoadPath=", so their place among the dialog calls can
// be checked. Tests that want the value without a log entry call MemoryHelper::LoadPath by its
// qualified name, which bypasses the override.
class LoggingHelper : public MemoryHelper {
 public:
  explicit LoggingHelper(Log& log) : log_(log) {}
  std::string LoadPath() override {
    log_.push_back("LoadPath?");
    return MemoryHelper::LoadPath();
  }
  void SetLoadPath(const std::string& path) override {
    log_.push_back("LoadPath=" + path);
    MemoryHelper::SetLoadPath(path);
  }

 private:
  Log& log_;
};

// Only DoEvents is logged. The other methods return fixed values, and CreateTimer returns null, so
// the flow under test cannot rely on a timer.
class LoggingSite : public Site {
 public:
  explicit LoggingSite(Log& log) : log_(log) {}
  std::unique_ptr<Timer> CreateTimer(std::function<void()>) override { return nullptr; }
  void PropertyChanged(const std::string&) override {}
  bool UserMode() const override { return true; }
  bool EventsFrozen() const override { return false; }
  void DoEvents() override { log_.push_back("DoEvents"); }
  void SetSizeTwips(int32_t, int32_t) override {}
  int32_t WidthTwips() const override { return 0; }
  int32_t HeightTwips() const override { return 0; }

 private:
  Log& log_;
};

class LoadDialogTest : public ::testing::Test {
 protected:
  LoadDialogTest() {
    helper_.MemoryHelper::SetLoadPath("/start/");
    log_.clear();
  }

  // Runs ShowLoad once with a scripted answer. The loader only logs the path and returns
  // loadResult, so no file has to exist and a failed load is simply false.
  bool Show(bool multi, std::vector<std::string> files, int32_t owner = 0, bool loadResult = true) {
    // An answer with no files stands for a cancel, and answerCancel_ must be set for it to be
    // queued. Without the flag an empty list pushes nothing.
    if (!files.empty() || answerCancel_) queue_->Push({"open", std::move(files), {}, {}, {}, ""});
    // ShowLoad works on the fixture's own list, helper and pending_ through this context, which is
    // how the tests see the changes after the call.
    LoadDialogContext context{
        dialog_, helper_, list_, multi, pending_, site_, [&](const std::string& path) {
          log_.push_back("Load(" + path + ")");
          return loadResult;
        }};
    return ShowLoad(owner, context);
  }
  std::vector<std::string> ListItems() const {
    std::vector<std::string> items;
    for (int32_t i = 1; i <= list_.Count(); ++i) items.push_back(list_.Item(i));
    return items;
  }

  // Members are built in the order they are declared. The log and queue_ must stay above dialog_,
  // helper_ and site_, whose constructors take them.
  Log log_;
  std::shared_ptr<scripted::AnswerQueue> queue_ = std::make_shared<scripted::AnswerQueue>();
  LoggingDialog dialog_{queue_, log_};
  LoggingHelper helper_{log_};
  LoggingSite site_{log_};
  FileList list_;
  bool pending_ = false;
  bool answerCancel_ = false;
};

TEST_F(LoadDialogTest, ThreeFilesFillThePlayListAndLoadTheFirst) {
  // An entry from before, to show that a choice replaces the list and does not add to it.
  list_.AddFile("/old/one.xm");
  EXPECT_TRUE(Show(true, {"/m/b.it", "/m/a.xm", "/n/c.s3m"}, 77));
  // LoadPath is read before the dialog opens, to give the start folder, and written before the
  // load. DoEvents runs between the closing of the dialog and the load. The new LoadPath is the
  // folder of the first file, /m/, although the third lies in /n/.
  EXPECT_THAT(log_,
              ElementsAre("DefaultFile=", "LoadPath?", "InitialDir=/start/", "MultiSelect=true",
                          "Filter", "ShowOpen(77)", "DoEvents", "LoadPath=/m/", "Load(/m/b.it)"));
  EXPECT_EQ(dialog_.filter, kFilter);
  EXPECT_THAT(ListItems(), ElementsAre("/m/b.it", "/m/a.xm", "/n/c.s3m"));
  // Loading the first file does not step the cursor: it stays at 0 although entry 1 went to the
  // loader.
  EXPECT_EQ(list_.CurrentIndex(), 0);
  EXPECT_EQ(helper_.MemoryHelper::LoadPath(), "/m/");
  EXPECT_TRUE(pending_);
}

TEST_F(LoadDialogTest, CancelEmptiesThePlayListAndChangesNothingElse) {
  list_.AddFile("/old/one.xm");
  // Moves the cursor to 1, so that the 0 expected below proves a reset.
  list_.GetNext();
  answerCancel_ = true;
  EXPECT_FALSE(Show(true, {}));
  EXPECT_THAT(ListItems(), IsEmpty());
  EXPECT_EQ(list_.CurrentIndex(), 0);
  EXPECT_EQ(helper_.MemoryHelper::LoadPath(), "/start/");
  EXPECT_FALSE(pending_);
  EXPECT_EQ(log_.back(), "DoEvents");  // nothing loaded
}

TEST_F(LoadDialogTest, ChoicesAndTheirOutcome) {
  struct Row {
    std::string what;
    bool multi;
    std::vector<std::string> files;
    bool loadResult;
    std::vector<std::string> list;
    std::string loadPath;
  };
  // The folder is the path up to and including the last slash: "/m/a.xm" gives "/m/", "/a.xm"
  // gives "/", and "a.xm" has none, so the old "/start/" is replaced by an empty path. The first
  // row queues two files, of which the single-choice dialog passes on one.
  const std::vector<Row> rows = {
      {"single-choice dialog keeps one file",
       false,
       {"/m/a.xm", "/m/b.xm"},
       true,
       {"/m/a.xm"},
       "/m/"},
      {"bare name gives an empty LoadPath", true, {"a.xm"}, true, {"a.xm"}, ""},
      {"root folder", true, {"/a.xm"}, true, {"/a.xm"}, "/"},
      {"failed load keeps the new list and LoadPath",
       true,
       {"/bad/x.it"},
       false,
       {"/bad/x.it"},
       "/bad/"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share one fixture, so the flag and LoadPath are set back here. The list and the log
    // carry over: the list must be replaced by each choice, and only the log's last entry is
    // compared.
    pending_ = false;
    helper_.MemoryHelper::SetLoadPath("/start/");
    // ShowLoad returns what the loader returned, so a failed load gives false even though a file
    // was chosen.
    EXPECT_EQ(Show(row.multi, row.files, 0, row.loadResult), row.loadResult);
    EXPECT_EQ(dialog_.multiSelect, row.multi);
    EXPECT_EQ(dialog_.owner, 0);
    EXPECT_EQ(ListItems(), row.list);
    EXPECT_EQ(helper_.MemoryHelper::LoadPath(), row.loadPath);
    EXPECT_TRUE(pending_);
    EXPECT_EQ(log_.back(), "Load(" + row.list.front() + ")");
  }
}

TEST_F(LoadDialogTest, ChosenFilesAreReadFromTheDialogAtEachUse) {
  // A dialog whose list is a new object on every read, as a dialog control that hands
  // out its current selection: the folder and the file loaded come from fresh reads.
  struct FreshListDialog : scripted::ScriptedFileDialog {
    using ScriptedFileDialog::ScriptedFileDialog;
    int reads = 0;
    std::vector<std::string> SelectedFiles() override { return {Fresh()}; }
    // Counting goes through SelectedFiles and so uses up a read, as it would on a control that
    // builds its list anew.
    std::size_t SelectedFileCount() override { return SelectedFiles().size(); }
    std::optional<std::string> SelectedFile(std::size_t index) override {
      // Returns before Fresh, so asking past the end does not raise the read number.
      if (index != 0) return std::nullopt;
      return Fresh();
    }
    // The read number becomes part of the folder, so a path found later tells which read it came
    // from: the second read gives "/m2/a.xm".
    std::string Fresh() { return "/m" + std::to_string(++reads) + "/a.xm"; }
  } dialog(queue_);
  // Built by hand because Show always passes the fixture's own dialog.
  LoadDialogContext context{
      dialog, helper_, list_, true, pending_, site_, [&](const std::string& path) {
        log_.push_back("Load(" + path + ")");
        return true;
      }};
  EXPECT_TRUE(ShowLoad(0, context));
  // Read 1 counts, read 2 is item 1 for the play list, 3 gives the folder, 4 the load.
  EXPECT_THAT(ListItems(), ElementsAre("/m2/a.xm"));
  EXPECT_EQ(helper_.MemoryHelper::LoadPath(), "/m3/");
  EXPECT_EQ(log_.back(), "Load(/m4/a.xm)");
}

// Tens of thousands of chosen files fill the play list in one pass: each file is read
// from the dialog alone, never by copying the dialog's whole selection once per file
// (which made a long choice take minutes). The time it takes is in bench/player.
TEST_F(LoadDialogTest, AChoiceOfManyFilesIsReadFileByFileNotCopiedPerFile) {
  // Counts only the calls that copy the whole selection; reads of one file by index are left to
  // the base class.
  struct CountingDialog : scripted::ScriptedFileDialog {
    using ScriptedFileDialog::ScriptedFileDialog;
    int wholeCopies = 0;
    std::vector<std::string> SelectedFiles() override {
      ++wholeCopies;
      return ScriptedFileDialog::SelectedFiles();
    }
  } dialog(queue_);
  // Copying the whole selection once per file would make 5000 times 5000, or 25 million, string
  // copies.
  constexpr int kFiles = 5000;
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i)
    files.push_back("/music/a long folder name/" + std::to_string(i) + ".xm");
  queue_->Push({"open", files, {}, {}, {}, ""});
  LoadDialogContext context{
      dialog, helper_, list_, true, pending_, site_, [](const std::string&) { return true; }};
  EXPECT_TRUE(ShowLoad(0, context));
  EXPECT_EQ(ListItems().size(), static_cast<size_t>(kFiles));
  EXPECT_EQ(ListItems().back(), files.back());
  // One whole copy is allowed, since its cost grows only in step with the number of files.
  EXPECT_LE(dialog.wholeCopies, 1);
}

TEST_F(LoadDialogTest, HelperFailurePassesToTheCaller) {
  // The logging override calls the base method, so the failure set here still reaches ShowLoad,
  // which must let it through and not turn it into a false result.
  helper_.FailOn("LoadPath", Error(5, "Helper", "gone"));
  EXPECT_THROW(Show(true, {"/m/a.xm"}), Error);
}

}  // namespace
}  // namespace songvane::playlist
