// Scripted dialogs and a started program for the window tests.
#ifndef TILVEX_TESTS_APP_GUI_FIXTURE_H_
#define TILVEX_TESTS_APP_GUI_FIXTURE_H_

#include <QString>
#include <QUrl>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/about_window.h"
#include "app/window/dialogs.h"
#include "app/window/main_window.h"
#include "app/window/preview_window.h"
#include "gtest/gtest.h"
#include "picture/color.h"
#include "tests/test_support.h"

namespace tilvex::testing {

struct Box {
  QString caption;
  QString text;
};

// Dialogs whose answers the test queues beforehand and whose questions it
// reads afterwards. Modal windows are shown without blocking.
class ScriptedDialogs final : public Dialogs {
 public:
  bool Ask(QWidget* owner, const QString& caption, const QString& text) override;
  void Warn(QWidget* owner, const QString& caption, const QString& text) override;
  void ShowError(QWidget* owner, const QString& caption, const QString& text) override;
  std::optional<FileChoice> ChooseFile(QWidget* owner, const OpenRequest& request) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& prompt,
                                      const QString& start_folder) override;
  void ShowModal(QDialog& dialog) override;
  void OpenWebPage(const QUrl& url) override;

  std::deque<bool> ask_answers;
  std::deque<std::optional<FileChoice>> file_answers;
  std::deque<std::optional<QString>> folder_answers;

  std::vector<Box> questions;
  std::vector<Box> warnings;
  std::vector<Box> errors;
  std::vector<OpenRequest> file_requests;
  std::vector<QString> folder_prompts;
  std::vector<QString> folder_starts;
  std::vector<QString> modal_windows;
  std::vector<QUrl> opened_pages;
  // Told inside the error box, while it is open.
  std::function<void()> during_error;
  // Told inside a question box, before it is answered.
  std::function<void()> during_ask;
};

// A run that stops where the test wants it to.
class Gate {
 public:
  void Open() { open_ = true; }
  void Wait() const;

 private:
  std::atomic<bool> open_{false};
};

// Pumps the event loop until `done` holds; false after `timeout_ms`.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 30000);

// A BMP file of `width` x `height` pixels of one colour.
void WriteBmp(const std::filesystem::path& path, int width, int height, Color color = kWhite);

// The program as started: the three windows and a settings file of its own.
class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture();
  ~ProgramFixture() override;

  // Starts the program (again): the windows are made anew and restore the
  // settings of the previous start.
  void Start();
  // Closes the main window as the close box does.
  void CloseMain();
  // Opens `path` through the scripted open dialog at `type_position`.
  void Open(const std::filesystem::path& path, int type_position = 3);
  // Waits for a run in progress to end.
  void WaitForRun();

  template <typename T>
  T* Find(const char* name) const {
    return main_->findChild<T*>(QString::fromLatin1(name));
  }
  std::filesystem::path SettingsFile() const;

  TempDir temp_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> main_;
  AboutWindow* about_ = nullptr;
  PreviewWindow* preview_ = nullptr;
};

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_APP_GUI_FIXTURE_H_
