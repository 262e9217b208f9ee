/*
 * Lets the window tests drive the main window with nobody at the dialogs. ProgramFixture hands one
 * ScriptedDialogs to all three windows; a test queues answers, triggers an action, then reads what
 * was recorded. An empty answer queue counts as "no" or as a cancelled choice. WaitUntil keeps the
 * event loop turning while a cut runs, and a Gate can hold that cut at a chosen point. Start must
 * come before Open, CloseMain and WaitForRun, which use main_ unchecked.
 */
#include "tests/app/gui_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QToolButton>
#include <chrono>
#include <thread>

#include "app/window/raster_image.h"
#include "picture/raster.h"

namespace tilvex::testing {

namespace {

// The next scripted answer, taken off the queue; none when the queue is
// empty. Swapped out rather than copied: GCC 12 takes a copy of an optional
// string for a read of uninitialised memory and warns.
template <class T>
std::optional<T> TakeNext(std::deque<std::optional<T>>& answers) {
  std::optional<T> answer;
  if (answers.empty()) return answer;
  answer.swap(answers.front());
  answers.pop_front();
  return answer;
}

}  // namespace

bool ScriptedDialogs::Ask(QWidget*, const QString& caption, const QString& text) {
  questions.push_back({caption, text});
  // Runs after the question is recorded but before the queue is read, so the callback can still
  // queue the answer.
  if (during_ask) during_ask();
  if (ask_answers.empty()) return false;
  const bool answer = ask_answers.front();
  ask_answers.pop_front();
  return answer;
}

void ScriptedDialogs::Warn(QWidget*, const QString& caption, const QString& text) {
  warnings.push_back({caption, text});
}

void ScriptedDialogs::ShowError(QWidget*, const QString& caption, const QString& text) {
  errors.push_back({caption, text});
  if (during_error) during_error();
}

std::optional<FileChoice> ScriptedDialogs::ChooseFile(QWidget*, const OpenRequest& request) {
  file_requests.push_back(request);
  return TakeNext(file_answers);
}

std::optional<QString> ScriptedDialogs::ChooseFolder(QWidget*, const QString& prompt,
                                                     const QString& start_folder) {
  folder_prompts.push_back(prompt);
  folder_starts.push_back(start_folder);
  return TakeNext(folder_answers);
}

void ScriptedDialogs::ShowModal(QDialog& dialog) {
  modal_windows.push_back(dialog.objectName());
  // show() returns at once, where exec() would block the test until someone closed the dialog.
  dialog.show();
}

void ScriptedDialogs::OpenWebPage(const QUrl& url) { opened_pages.push_back(url); }

void Gate::Wait() const {
  while (!open_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // timeout of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Signals queued from another thread reach their slots only while events are processed;
    // sleeping alone would never let `done` change through them.
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void WriteBmp(const std::filesystem::path& path, int width, int height, Color color) {
  Raster raster;
  raster.Allocate(width, height, Raster::kScreenBitsPerPixel);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.MutableRow(y);
    for (int x = 0; x < width; ++x) {
      // Four bytes a pixel, blue first: pixel x = 2 fills bytes 8 to 11 of its row.
      row[4 * x] = BlueOf(color);
      row[4 * x + 1] = GreenOf(color);
      row[4 * x + 2] = RedOf(color);
      row[4 * x + 3] = 0;
    }
  }
  raster.SaveFile(path.string());
}

ProgramFixture::ProgramFixture() {
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString((temp_.path() / "config").string()));
}

ProgramFixture::~ProgramFixture() {
  if (main_) {
    // A failed ASSERT inside leaves only WaitForRun, so the window is still destroyed below.
    WaitForRun();
    main_.reset();
  }
}

void ProgramFixture::Start() {
  if (main_) WaitForRun();
  // The old window must go first: a plain assignment would build the new one while the old still
  // existed.
  main_.reset();
  main_ = std::make_unique<MainWindow>(dialogs_);
  about_ = new AboutWindow(dialogs_, main_.get());
  preview_ = new PreviewWindow(dialogs_, *main_, main_.get());
  main_->setSecondaryWindows(about_, preview_);
  main_->show();
  QApplication::processEvents();
}

void ProgramFixture::CloseMain() { main_->close(); }

void ProgramFixture::Open(const std::filesystem::path& path, int type_position) {
  // Joins the back of the queue, so an answer left unused earlier would be taken instead.
  dialogs_.file_answers.push_back(FileChoice{FromLocalPath(path.string()), type_position});
  // Through the button, so that a failure reaches the error box.
  Find<QToolButton>("openButton")->click();
}

void ProgramFixture::WaitForRun() {
  ASSERT_TRUE(WaitUntil([this] { return !main_->isCutRunning(); })) << "the run did not end";
}

std::filesystem::path ProgramFixture::SettingsFile() const {
  // Must stay under the "config" folder that the constructor gives QSettings.
  return temp_.path() / "config" / "OstrandIT" / "Tilvex.ini";
}

}  // namespace tilvex::testing
