#include "app/window/cut_thread.h"

#include <QMetaObject>

#include "app/window/error_box.h"
#include "picture/picture.h"
#include "tiling/worker_thread.h"

namespace tilvex {

// Runs on the job's thread and hands every report to the job's own thread.
class CutThread::Observer final : public CutObserver {
 public:
  explicit Observer(CutThread* job) : job_(job) {}

  void Started(int tile_count) override {
    Post([job = job_, tile_count] { emit job->Started(tile_count); });
  }
  void TileDone(int tiles_done) override {
    Post([job = job_, tiles_done] { emit job->TileDone(tiles_done); });
  }
  void SavingPages() override {
    Post([job = job_] { emit job->SavingPages(); });
  }
  void Committing() override {
    Post([job = job_] { emit job->Committing(); });
  }

 private:
  template <typename F>
  void Post(F&& call) {
    QMetaObject::invokeMethod(job_, std::forward<F>(call), Qt::QueuedConnection);
  }
  CutThread* job_;
};

CutSummary CutThread::RunJob(CutJob& job, Picture& picture, CutObserver* observer) {
  return job.Run(picture, observer);
}

CutThread::CutThread(std::shared_ptr<Picture> picture, CutSettings settings, Cutter cutter,
                     QObject* parent)
    : QObject(parent),
      picture_(std::move(picture)),
      job_(std::move(settings)),
      cutter_(std::move(cutter)) {}

CutThread::~CutThread() {
  if (thread_.joinable()) thread_.join();
}

void CutThread::Start() {
  try {
    thread_ = StartWorker([this] { Run(); });
  } catch (...) {
    // A thread the system cannot start ends the run as any failure does.
    QMetaObject::invokeMethod(
        this, [this, error = CurrentExceptionMessage()] { emit Ended(false, error); },
        Qt::QueuedConnection);
  }
}

void CutThread::Run() {
  Observer observer(this);
  bool ok = true;
  QString error;
  try {
    summary_ = cutter_(job_, *picture_, &observer);
  } catch (...) {
    ok = false;
    error = CurrentExceptionMessage();
  }
  // Queued behind every progress report, so the window sees the end last.
  QMetaObject::invokeMethod(
      this,
      [this, ok, error] {
        if (thread_.joinable()) thread_.join();
        emit Ended(ok, error);
      },
      Qt::QueuedConnection);
}

}  // namespace tilvex
